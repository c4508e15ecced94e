#include "net/host_state.h"

#include <algorithm>
#include <set>

#include "boundary/lease_operations.h"
#include "database/repository/devices_store.h"

namespace vk::net::host {

const models::FieldTable<Seat>& Seat::fields() {
  using models::field;
  static const models::FieldTable<Seat> s{
      "Seat",
      {field("person", &Seat::person), field("computer", &Seat::computer),
       field("connected_at", &Seat::connected_at), field("last_active_at", &Seat::last_active_at)}};
  return s;
}

models::OrderedJson Seat::to_json() const { return models::encode(*this); }

HostState::HostState(std::shared_ptr<database::Database> database,
                     std::shared_ptr<const boundary::Registry> registry, HostIdentity identity,
                     std::shared_ptr<boundary::SharedState> shared, HostOptions options)
    : database_(std::move(database)),
      registry_(std::move(registry)),
      identity_(std::move(identity)),
      shared_(std::move(shared)),
      options_(std::move(options)) {}

// ---- pairing window ----

std::string HostState::open_pairing() {
  std::string code = pairing::generate_code();
  base::MutexLock lock(pairing_mu_);
  pairing_ = pairing::PairingWindow{code, now(), pairing::kTries};
  return code;
}

void HostState::close_pairing() {
  base::MutexLock lock(pairing_mu_);
  pairing_.reset();
}

bool HostState::is_pairing() {
  const auto at = now();
  base::MutexLock lock(pairing_mu_);
  return pairing_ && pairing::is_open(*pairing_, at);
}

// ---- seats ----

std::vector<Seat> HostState::connected() {
  std::vector<Seat> out;
  {
    base::MutexLock lock(seats_mu_);
    out.reserve(seats_.size());
    for (const auto& [number, entry] : seats_) out.push_back(entry.seat);
  }
  // std::string compares as unsigned bytes, so "Ann" < "ann" and a prefix
  // comes first.
  std::stable_sort(out.begin(), out.end(), [](const Seat& a, const Seat& b) {
    if (a.person != b.person) return a.person < b.person;
    return a.computer < b.computer;
  });
  return out;
}

HostState::Ended HostState::remove_seat(const Session& session) {
  {
    base::MutexLock lock(tickets_mu_);
    std::erase_if(tickets_, [&](const auto& t) { return t.second == session.seat; });
  }
  Ended ended;
  {
    base::MutexLock lock(seats_mu_);
    auto it = seats_.find(session.seat);
    if (it != seats_.end()) {
      const std::string person = it->second.person_id;
      seats_.erase(it);
      ended.removed = true;
      ended.other = std::any_of(seats_.begin(), seats_.end(),
                                [&](const auto& s) { return s.second.person_id == person; });
    }
  }
  shared_->news().wake();
  return ended;
}

bool HostState::end_seat(const Session& session) { return remove_seat(session).other; }

void HostState::release_holds_of(const boundary::Actor& actor) {
  boundary::leases::announce_freed(shared_->news(),
                                   shared_->leases().release_everything_for(actor));
}

void HostState::sweep_revoked() {
  {
    base::MutexLock lock(seats_mu_);
    if (seats_.empty()) return;
  }
  std::vector<std::string> revoked;
  try {
    revoked = database_->with_connection(
        [](database::Connection& c) { return database::repository::revoked_device_ids(c); });
  } catch (const std::exception&) {
    return;  // the next request of each connection checks again
  }
  if (revoked.empty()) return;
  const std::set<std::string, std::less<>> gone(revoked.begin(), revoked.end());

  std::vector<std::pair<uint64_t, boundary::Actor>> cut;
  {
    base::MutexLock lock(seats_mu_);
    for (auto it = seats_.begin(); it != seats_.end();) {
      if (gone.count(it->second.device_id)) {
        cut.emplace_back(it->first, it->second.actor);
        it = seats_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (cut.empty()) return;
  {
    base::MutexLock lock(tickets_mu_);
    std::erase_if(tickets_, [&](const auto& t) {
      return std::any_of(cut.begin(), cut.end(),
                         [&](const auto& c) { return c.first == t.second; });
    });
  }
  for (const auto& [seat, actor] : cut) release_holds_of(actor);
  shared_->news().wake();
}

}  // namespace vk::net::host
