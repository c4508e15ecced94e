#include "net/multi_user.h"

#include <utility>

#include "net/addresses.h"

namespace vk::net {

MultiUser::~MultiUser() {
  advertisement.take();
  relay.take();
  if (auto server = running.take()) server->stop();
  host.take();
  watcher.take();
  client.take();
}

MultiUser& multi_user(commands::AppState& state) { return state.layer_state<MultiUser>(); }

models::OrderedJson HostingStatus::to_json() const {
  auto text_or_null = [](const std::optional<std::string>& t) {
    return t ? models::OrderedJson(*t) : models::OrderedJson(nullptr);
  };
  models::OrderedJson o = models::OrderedJson::object();
  o["hosting"] = hosting;
  o["address"] =
      addresses.empty() ? models::OrderedJson(nullptr) : models::OrderedJson(addresses.front());
  o["addresses"] = models::OrderedJson::array();
  for (const auto& a : addresses) o["addresses"].push_back(a);
  o["fingerprint"] = text_or_null(fingerprint);
  o["fingerprint_groups"] = text_or_null(fingerprint_groups);
  o["pairing"] = pairing;
  o["connected"] = connected;
  o["signed_in_as"] = text_or_null(signed_in_as);
  o["connected_to"] = text_or_null(connected_to);
  o["saved_host"] = saved_host ? saved_host->view() : models::OrderedJson(nullptr);
  o["lost"] = lost_reason.has_value();
  o["lost_reason"] = text_or_null(lost_reason);
  o["connected_people"] = models::OrderedJson::array();
  for (const auto& seat : connected_people) o["connected_people"].push_back(seat.to_json());
  return o;
}

HostingStatus status_of(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  HostingStatus s;
  {
    base::MutexLock hold(mu.running.mutex);
    s.hosting = mu.running.value != nullptr;
    if (s.hosting) s.addresses = addresses::reachable_addresses(mu.running.value->port());
  }
  {
    base::MutexLock hold(mu.host.mutex);
    if (auto& h = mu.host.value) {
      const Fingerprint fp = Fingerprint::of_certificate(h->identity().certificate_der());
      s.fingerprint = fp.hex();
      s.fingerprint_groups = fp.display_groups();
      s.pairing = h->is_pairing();
      s.connected_people = h->connected();
    }
  }
  try {
    s.saved_host = load_saved_host(state);
  } catch (const std::exception&) {
    s.saved_host.reset();
  }
  {
    base::MutexLock hold(mu.client.mutex);
    s.connected = mu.client.value != nullptr;
  }
  s.signed_in_as = mu.signed_in_as.copy();
  s.connected_to = mu.connected_to.copy();
  s.lost_reason = mu.lost_reason.copy();
  return s;
}

}  // namespace vk::net
