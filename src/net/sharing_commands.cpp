// The command rows of the sharing commands, and the frame each body runs in.
#include <utility>

#include "models/record_codec.h"
#include "net/sharing.h"

namespace vk::models {

vk::net::PortNumber Kind<vk::net::PortNumber>::decode(const Json& v) {
  const uint32_t n = Kind<uint32_t>::decode(v);
  if (n > 65535) codec::invalid_value(v, "u16");
  return vk::net::PortNumber{static_cast<uint16_t>(n)};
}

}  // namespace vk::models

namespace vk::commands {
// Read as a number: the interface sends a port as one.
template <>
struct ValueKind<vk::net::PortNumber> {
  static std::string name() { return "number"; }
};
}  // namespace vk::commands

namespace vk::net {

models::OrderedJson off_main_thread(
    const commands::AppHandle& app,
    const std::function<models::OrderedJson(commands::AppState&)>& work) {
  return work(*app.state);
}

namespace {

using commands::AppHandle;
using commands::AppState;
using models::OrderedJson;

OrderedJson boundary_invoke(const AppHandle& app, const std::string& command, models::Json args) {
  return off_main_thread(app, [&](AppState& s) {
    return invoke_on(s, boundary::Request{command, std::move(args)}, app.reply_forms).into_json();
  });
}

OrderedJson hosting_status(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return status_of(s).to_json(); });
}

OrderedJson start_hosting(const AppHandle& app, std::optional<PortNumber> port) {
  return off_main_thread(app, [&](AppState& s) {
    return start_hosting_on(s, port ? std::optional<uint16_t>(port->value) : std::nullopt)
        .to_json();
  });
}

OrderedJson stop_hosting(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return stop_hosting_on(s).to_json(); });
}

OrderedJson open_pairing(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return OrderedJson(open_pairing_on(s)); });
}

OrderedJson close_pairing(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) {
    close_pairing_on(s);
    return OrderedJson(nullptr);
  });
}

OrderedJson discover_hosts(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return discovery::to_json(discover_on(s)); });
}

OrderedJson pair_with_host(const AppHandle& app, PairRequest request) {
  return off_main_thread(app, [&](AppState& s) { return pair_on(s, request).to_json(); });
}

OrderedJson connect_to_host(const AppHandle& app, ConnectRequest request) {
  return off_main_thread(app, [&](AppState& s) { return connect_on(s, request).to_json(); });
}

OrderedJson disconnect_from_host(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return disconnect_on(s).to_json(); });
}

OrderedJson forget_saved_host(const AppHandle& app) {
  return off_main_thread(app, [](AppState& s) { return forget_on(s).to_json(); });
}

}  // namespace

commands::CommandTable sharing_commands() {
  using commands::async_command;
  // Every command that changes the sharing state answers the state
  // afterwards (HostingStatus::to_json). The router answers whatever the
  // operation it carries answers.
  commands::CommandTable rows = {
      async_command<&boundary_invoke>("boundary_invoke", "command", "args").replies<models::Json>(),
      async_command<&hosting_status>("hosting_status").replies<StatusReply>().reads(),
      async_command<&start_hosting>("start_hosting", "port").replies<StatusReply>(),
      async_command<&stop_hosting>("stop_hosting").replies<StatusReply>(),
      async_command<&open_pairing>("open_pairing").replies<std::string>(),
      async_command<&close_pairing>("close_pairing").replies<void>(),
      async_command<&discover_hosts>("discover_hosts")
          .replies<std::vector<discovery::FoundHost>>()
          .reads(),
      async_command<&pair_with_host>("pair_with_host", "request").replies<StatusReply>(),
      async_command<&connect_to_host>("connect_to_host", "request").replies<StatusReply>(),
      async_command<&disconnect_from_host>("disconnect_from_host").replies<StatusReply>(),
      async_command<&forget_saved_host>("forget_saved_host").replies<StatusReply>(),
  };
  for (auto& row : rows) row.road = commands::Road::Sharing;
  return rows;
}

}  // namespace vk::net
