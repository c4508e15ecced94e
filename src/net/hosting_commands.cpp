// Hosting: start and stop the host server, open and close its pairing
// window, and read start_hosting's port. Each check and each store takes
// one field of the sharing state under its own lock; what a field held is
// stopped or dropped only after the lock is released.
#include <chrono>
#include <cstdint>
#include <utility>

#include "boundary/kept_reads.h"
#include "boundary/local_boundary.h"
#include "boundary/nudge_hook.h"
#include "database/database_error.h"
#include "net/sharing.h"
#include "net/sharing_error.h"

namespace vk::models {

vk::net::PortNumber Kind<vk::net::PortNumber>::decode(const Json& v) {
  const uint32_t n = Kind<uint32_t>::decode(v);
  if (n > 65535) codec::invalid_value(v, "u16");
  return vk::net::PortNumber{static_cast<uint16_t>(n)};
}

}  // namespace vk::models

namespace vk::net {
namespace {
// As the window's own listing is made ahead (src/lib/run.cpp).
constexpr std::chrono::milliseconds kListingQuiet{500};
}  // namespace

SharingOptions& sharing_options(commands::AppState& state) {
  return state.layer_state<SharingOptions>();
}

HostingStatus start_hosting_on(commands::AppState& state, std::optional<uint16_t> port) {
  MultiUser& mu = multi_user(state);
  const SharingOptions& options = sharing_options(state);
  {
    base::MutexLock hold(mu.running.mutex);
    if (mu.running.value) throw SharingError(texts::kAlreadyHosting);
  }
  {
    base::MutexLock hold(mu.client.mutex);
    if (mu.client.value) throw SharingError(texts::kJoinedElsewhere);
  }
  const uint16_t chosen = port.value_or(kDefaultHostingPort);
  if (chosen == 0) throw SharingError(texts::kPortZero);
  auto db = db_of(state);

  // One hold of the connection lock, so two starts cannot make two
  // identities.
  HostIdentity identity =
      db->with_connection([](database::Connection& c) { return HostIdentity::load_or_create(c); });

  boundary::LocalBoundary& local = boundary::local_boundary(state);
  auto host_state = std::make_shared<host::HostState>(db, local.registry, std::move(identity),
                                                      local.shared_state, options.host);
  // A failure is the host's SharingError, or the identity's BoundaryError
  // for an unreadable key: both pass on as they are.
  std::unique_ptr<host::RunningHost> server = host::start(host_state, options.listen_ip, chosen);

  // Not announced is not a failure: others can still type the address.
  std::unique_ptr<discovery::Advertisement> advertisement;
  if (options.announce) {
    auto announced = discovery::Advertisement::start(
        server->port(), Fingerprint::of_certificate(host_state->identity().certificate_der()));
    if (auto* a = std::get_if<discovery::Advertisement>(&announced))
      advertisement = std::make_unique<discovery::Advertisement>(std::move(*a));
  }

  mu.running.put(std::move(server));
  mu.host.put(host_state);
  mu.advertisement.put(std::move(advertisement));
  // A computer that hosts works on its own budget: whatever connection to
  // another host was lost before is over, or the router would go on
  // refusing this budget's own operations with the lost sentence. (The
  // router clears a reason it sets after this point itself.)
  mu.lost_reason.put(std::nullopt);

  if (auto callback = boundary::nudge_hook(state).on_nudge())
    mu.relay.put(Relay::start(local.shared_state, callback, options.relay_wait));
  // Joined computers' Transactions screens open on the plain listing: made
  // while the host is quiet, as the window's own form is, it is handed out
  // at once instead of being made while they wait.
  boundary::keep_ready_when_quiet(state, "get_transactions", boundary::every_transaction_args(),
                                  models::WrittenForms::Plain, kListingQuiet);
  return status_of(state);
}

HostingStatus stop_hosting_on(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  mu.advertisement.take();  // withdrawn as it goes
  mu.relay.take();          // its thread joined as it goes
  if (auto server = mu.running.take()) server->stop();
  boundary::stop_keeping_ready(state, "get_transactions", boundary::every_transaction_args(),
                               models::WrittenForms::Plain);
  // The host state lives on in the connection threads that still hold it.
  mu.host.take();
  return status_of(state);
}

std::string open_pairing_on(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  base::MutexLock hold(mu.host.mutex);
  if (!mu.host.value) throw SharingError(texts::kHostFirst);
  return mu.host.value->open_pairing();
}

void close_pairing_on(commands::AppState& state) {
  MultiUser& mu = multi_user(state);
  base::MutexLock hold(mu.host.mutex);
  if (mu.host.value) mu.host.value->close_pairing();
}

}  // namespace vk::net
