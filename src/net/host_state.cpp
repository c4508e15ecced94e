/*
 * Keeps the pairing window and the table of signed-in seats, and ends seats in two ways. A
 * connection ending itself goes through remove_seat, which reports whether its person has another
 * seat and leaves releasing holds to the caller. Ending from outside (bounds passed in seat_in,
 * cut_seat, sweep_revoked) goes through cut_seats, which also shuts sockets down and releases the
 * holds of people left without a seat. Both take the seats lock and the tickets lock one after the
 * other, then wake the news.
 */
#include "net/host_state.h"

#include <sys/socket.h>

#include <algorithm>
#include <set>

#include "boundary/lease_operations.h"
#include "boundary/people.h"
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

// The gate, the places and the send budget are built by default initializers that read options_,
// so options_ must stay declared above them in the class.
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

// A window whose time or tries have run out is not cleared here; is_open just reports it as
// closed.
bool HostState::is_pairing() {
  const auto at = now();
  base::MutexLock lock(pairing_mu_);
  return pairing_ && pairing::is_open(*pairing_, at);
}

// ---- seats ----

std::vector<Seat> HostState::connected() {
  // Copied under the lock and sorted after it. The map runs by seat number, so the stable sort
  // leaves one person's seats on the same computer in that order.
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
      // Copied because the erase destroys the entry, and counted after it so the seat does not
      // count itself: with seats 4 and 7, ending 4 finds 7 and sets other. A seat already gone
      // leaves both flags false, whatever else the person holds.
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

template <class Choose>
void HostState::cut_seats(Choose&& choose, const char* why) {
  std::vector<std::pair<uint64_t, boundary::Actor>> cut;
  std::vector<boundary::Actor> release;
  {
    // The lock is held across the shutdown: an owner removes its seat before closing the socket,
    // so a descriptor still in the table has not been closed and reused. choose runs under this
    // lock and must not take it.
    base::MutexLock lock(seats_mu_);
    for (auto it = seats_.begin(); it != seats_.end();) {
      if (!choose(it->first, it->second)) {
        ++it;
        continue;
      }
      // With a reason, only the read side: the connection's thread wakes,
      // and answers the computer's next request with the reason before it
      // goes (host_session.h). Without one, the connection just ends.
      if (it->second.fd >= 0) ::shutdown(it->second.fd, why ? SHUT_RD : SHUT_RDWR);
      if (why) cut_reasons_[it->first] = why;
      cut.emplace_back(it->first, it->second.actor);
      it = seats_.erase(it);
    }
    // Reasons no watch loop came for (a seat without a watch connection).
    while (cut_reasons_.size() > 256) cut_reasons_.erase(cut_reasons_.begin());
    // Runs once every chosen seat is erased, so a person whose seats 3 and 5 are both cut is
    // listed once for release, while one who keeps 5 is not listed.
    for (const auto& entry : cut) {
      const auto& actor = entry.second;  // named, not bound: lambdas below capture it
      if (std::none_of(seats_.begin(), seats_.end(),
                       [&](const auto& s) { return s.second.person_id == actor.id; }) &&
          std::none_of(release.begin(), release.end(),
                       [&](const auto& a) { return a.id == actor.id; }))
        release.push_back(actor);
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
  for (const auto& actor : release) release_holds_of(actor);
  shared_->news().wake();
}

void HostState::seat_in(uint64_t number, SeatEntry entry) {
  // Copied because entry is moved into the map below, and the bounds are counted afterwards.
  const std::string device = entry.device_id;
  const std::string person = entry.person_id;
  {
    base::MutexLock lock(seats_mu_);
    entry.active = ++activity_;
    seats_.insert_or_assign(number, std::move(entry));
  }
  // The least recently active seats of the computer, then of the person,
  // beyond their bounds; the new one is the most recent of both.
  auto beyond = [&](auto same, size_t bound) {
    std::vector<std::pair<uint64_t, uint64_t>> mine;  // activity, seat
    {
      base::MutexLock lock(seats_mu_);
      for (const auto& [n, e] : seats_)
        if (same(e)) mine.emplace_back(e.active, n);
    }
    std::set<uint64_t> out;
    if (mine.size() <= bound) return out;
    std::sort(mine.begin(), mine.end());
    // Sorted by activity, oldest first, so the last bound entries stay: with 5 seats and a bound
    // of 2, i takes 0, 1 and 2.
    for (size_t i = 0; i + bound < mine.size(); ++i) out.insert(mine[i].second);
    return out;
  };
  std::set<uint64_t> gone = beyond([&](const SeatEntry& e) { return e.device_id == device; },
                                   options_.max_seats_per_computer);
  const std::set<uint64_t> by_person = beyond(
      [&](const SeatEntry& e) { return e.person_id == person; }, options_.max_seats_per_person);
  gone.insert(by_person.begin(), by_person.end());
  // The lock was released after the insert, so other seats may have become more active since; this
  // keeps the new seat from being cut by its own sign-in, even with a bound of 0.
  gone.erase(number);
  if (!gone.empty())
    cut_seats([&](uint64_t n, const SeatEntry&) { return gone.count(n) > 0; }, nullptr);
}

void HostState::cut_seat(uint64_t number, const char* why) {
  cut_seats([&](uint64_t n, const SeatEntry&) { return n == number; }, why);
}

// Reading leaves the reason in place, so the connection and its watch can both get it.
std::optional<std::string> HostState::cut_reason(uint64_t seat) {
  base::MutexLock lock(seats_mu_);
  auto it = cut_reasons_.find(seat);
  if (it == cut_reasons_.end()) return std::nullopt;
  return it->second;
}

void HostState::sweep_revoked() {
  std::set<std::string, std::less<>> people;
  {
    // The people are copied out so the database is queried without holding the seats lock, and not
    // at all when nobody is signed in.
    base::MutexLock lock(seats_mu_);
    if (seats_.empty()) return;
    for (const auto& [n, e] : seats_) people.insert(e.person_id);
  }
  std::set<std::string, std::less<>> revoked;
  std::set<std::string, std::less<>> removed;
  try {
    database_->with_connection([&](database::Connection& c) {
      for (auto& id : database::repository::revoked_device_ids(c)) revoked.insert(std::move(id));
      for (const auto& person : people)
        if (!boundary::people::standing(c, person)) removed.insert(person);
    });
  } catch (const std::exception&) {
    return;  // the next request of each connection checks again
  }
  // Revoked computers go first: a seat that matches both sets is gone before the second pass, so
  // its reason is kRevoked.
  if (!revoked.empty())
    cut_seats([&](uint64_t, const SeatEntry& e) { return revoked.count(e.device_id) > 0; },
              kRevoked);
  if (!removed.empty())
    cut_seats([&](uint64_t, const SeatEntry& e) { return removed.count(e.person_id) > 0; },
              kRemoved);
}

}  // namespace vk::net::host
