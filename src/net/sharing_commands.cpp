// The command rows of the sharing commands: each row's body is the work of
// sharing.h over the application's state, its value as the reply's JSON.
#include <utility>

#include "net/sharing.h"

namespace vk::net {

namespace {

using commands::AppHandle;
using models::OrderedJson;

// Here command names the operation being carried, not a row of the table below. args is taken by
// value so that the JSON tree can be moved into the request rather than copied.
OrderedJson boundary_invoke(const AppHandle& app, const std::string& command, models::Json args) {
  return invoke_on(*app.state, boundary::Request{command, std::move(args)}, app.reply_forms)
      .into_json();
}

OrderedJson hosting_status(const AppHandle& app) { return status_of(*app.state).to_json(); }

OrderedJson start_hosting(const AppHandle& app, std::optional<PortNumber> port) {
  // An absent port is passed on as absent, not as 0 or the default, so start_hosting_on can tell a
  // blank field from a typed 0, which has a refusal text of its own.
  return start_hosting_on(*app.state, port ? std::optional<uint16_t>(port->value) : std::nullopt)
      .to_json();
}

OrderedJson stop_hosting(const AppHandle& app) { return stop_hosting_on(*app.state).to_json(); }

// Replies with a bare JSON string, unlike the neighbouring rows that answer a status object.
OrderedJson open_pairing(const AppHandle& app) { return OrderedJson(open_pairing_on(*app.state)); }

OrderedJson close_pairing(const AppHandle& app) {
  close_pairing_on(*app.state);
  // close_pairing_on returns nothing, so the reply is JSON null, in line with the row's
  // replies<void>.
  return OrderedJson(nullptr);
}

OrderedJson discover_hosts(const AppHandle& app) {
  return discovery::to_json(discover_on(*app.state));
}

OrderedJson pair_with_host(const AppHandle& app, PairRequest request) {
  return pair_on(*app.state, request).to_json();
}

OrderedJson connect_to_host(const AppHandle& app, ConnectRequest request) {
  return connect_on(*app.state, request).to_json();
}

OrderedJson disconnect_from_host(const AppHandle& app) {
  return disconnect_on(*app.state).to_json();
}

OrderedJson forget_saved_host(const AppHandle& app) { return forget_on(*app.state).to_json(); }

}  // namespace

// The texts after a row's name are its argument names, in the order of the body's parameters after
// app: "command" and "args" for boundary_invoke. Each body returns OrderedJson, so its signature
// does not tell what the JSON holds; replies<> states that, and has to be changed together with
// what the body returns.
commands::CommandTable sharing_commands() {
  using commands::async_command;
  // Every command that changes the sharing state answers the state
  // afterwards (HostingStatus). The router answers whatever the
  // operation it carries answers.
  commands::CommandTable rows = {
      async_command<&boundary_invoke>("boundary_invoke", "command", "args").replies<models::Json>(),
      async_command<&hosting_status>("hosting_status").replies<HostingStatus>().reads(),
      async_command<&start_hosting>("start_hosting", "port").replies<HostingStatus>(),
      async_command<&stop_hosting>("stop_hosting").replies<HostingStatus>(),
      async_command<&open_pairing>("open_pairing").replies<std::string>(),
      async_command<&close_pairing>("close_pairing").replies<void>(),
      async_command<&discover_hosts>("discover_hosts")
          .replies<std::vector<discovery::FoundHost>>()
          .reads(),
      async_command<&pair_with_host>("pair_with_host", "request").replies<HostingStatus>(),
      async_command<&connect_to_host>("connect_to_host", "request").replies<HostingStatus>(),
      async_command<&disconnect_from_host>("disconnect_from_host").replies<HostingStatus>(),
      async_command<&forget_saved_host>("forget_saved_host").replies<HostingStatus>(),
  };
  // Set in one pass over the finished table, so a row added above gets the same road without
  // naming it.
  for (auto& row : rows) row.road = commands::Road::Sharing;
  return rows;
}

}  // namespace vk::net
