/*
 * Tears down the sharing state in a fixed order and gathers it into one status record for the
 * interface. Fields are locked one after another, so a status is put together from successive
 * moments, not one instant.
 */
#include "net/multi_user.h"

#include <utility>

#include "net/addresses.h"

namespace vk::net {

MultiUser::~MultiUser() {
  // A value dropped by take is destroyed at the end of its statement, after the field's lock is
  // released, so no destructor runs with that lock held.
  advertisement.take();
  relay.take();
  if (auto server = running.take()) server->stop();
  host.take();
  watcher.take();
  client.take();
}

MultiUser& multi_user(commands::AppState& state) { return state.layer_state<MultiUser>(); }

const models::FieldTable<HostingStatus>& HostingStatus::fields() {
  using models::field;
  using S = HostingStatus;
  // Built once, on the first call; a new member reaches to_json only when it is listed here.
  static const models::FieldTable<S> s{
      "HostingStatus",
      {field("hosting", &S::hosting), field("address", &S::address),
       field("addresses", &S::addresses), field("fingerprint", &S::fingerprint),
       field("fingerprint_groups", &S::fingerprint_groups), field("pairing", &S::pairing),
       field("connected", &S::connected), field("signed_in_as", &S::signed_in_as),
       field("connected_to", &S::connected_to), field("saved_host", &S::saved_host),
       field("lost", &S::lost), field("lost_reason", &S::lost_reason),
       field("connected_people", &S::connected_people)}};
  return s;
}

models::OrderedJson HostingStatus::to_json() const { return models::encode(*this); }

HostingStatus status_of(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  HostingStatus s;
  {
    base::MutexLock hold(mu.running.mutex);
    s.hosting = mu.running.value != nullptr;
    // Asked with the lock still held, so the server cannot be taken out and destroyed meanwhile.
    if (s.hosting) s.addresses = addresses::reachable_addresses(mu.running.value->port());
  }
  // The address stays null when not hosting or when no address was found.
  if (!s.addresses.empty()) s.address = s.addresses.front();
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
  std::optional<SavedHost> saved;
  try {
    saved = load_saved_host(state);
  } catch (const std::exception&) {
    saved.reset();
  }
  if (saved) s.saved_host = saved->view();
  {
    base::MutexLock hold(mu.client.mutex);
    s.connected = mu.client.value != nullptr;
  }
  s.signed_in_as = mu.signed_in_as.copy();
  s.connected_to = mu.connected_to.copy();
  s.lost_reason = mu.lost_reason.copy();
  // Derived from the copy just made, not from a second read, so the two agree.
  s.lost = s.lost_reason.has_value();
  return s;
}

}  // namespace vk::net
