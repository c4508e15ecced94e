// HostState: what every connection of the hosting computer's server
// (host.h) and the hosting commands share: the pairing window, the sign-in
// throttles, the seats of signed-in people, the watch tickets and the
// stopping flag. It lives as long as its last holder; a new hosting run
// makes a new one.
//
// Sign-ins are throttled per login, per paired computer (whatever login it
// names) and, for tokens the host does not know, per peer address; at most
// max_password_checks password checks run at once (sign-ins and signed-in
// people's own password changes alike), the rest wait their turn by computer;
// a connection's run of refused checks holds back its next request.
//
// Its locks are taken as host.h says: each alone, never with another.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "boundary/actor.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "models/record_codec.h"
#include "net/gate.h"
#include "net/host_options.h"
#include "net/identity.h"
#include "net/pairing.h"
#include "net/places.h"
#include "net/send_budget.h"
#include "net/throttle.h"

namespace vk::net::host {

// Why a seat was ended from outside its connection, as the person hears it.
inline constexpr const char* kRevoked =
    "This computer is no longer connected to that budget. It will need to be paired again.";
inline constexpr const char* kRemoved =
    "Your access to this budget has been removed. Ask whoever manages it if that is a mistake.";

// One signed-in person on one computer, as the host's user sees it. Times
// are RFC 3339 UTC texts.
struct Seat {
  std::string person;
  std::string computer;
  std::string connected_at;
  std::string last_active_at;
  // {"person","computer","connected_at","last_active_at"}
  models::OrderedJson to_json() const;
  bool operator==(const Seat&) const = default;
  static const models::FieldTable<Seat>& fields();
};

// What one connection knows once a person signed in on it.
struct Session {
  std::string person_id;
  std::string device_id;
  boundary::Actor actor;
  uint64_t seat = 0;
};

class HostState {
 public:
  HostState(std::shared_ptr<database::Database> database,
            std::shared_ptr<const boundary::Registry> registry, HostIdentity identity,
            std::shared_ptr<boundary::SharedState> shared, HostOptions options = {});
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // Pairing window: a new code with 5 tries and a fresh 300 seconds (the
  // old code stops working); closing; whether one is open now.
  std::string open_pairing();
  void close_pairing();
  bool is_pairing();

  // Everyone signed in, ordered by person, then computer, as UTF-8 bytes.
  std::vector<Seat> connected();

  // Removes the session's seat and its tickets and wakes the news. True
  // when the person still holds another seat.
  bool end_seat(const Session& session);
  // Releases every edit hold of the actor, one record_freed notice each.
  void release_holds_of(const boundary::Actor& actor);

  // Ends the seats of every revoked computer and of every person no longer
  // active at once: their tickets go, their people's holds are released,
  // their connections are shut down and their watch connections end,
  // telling why.
  void sweep_revoked();

  bool stopping() const { return stopping_.load(); }
  Clock::time_point now() const { return options_.clock ? options_.clock() : Clock::now(); }

  const HostOptions& options() const { return options_; }
  // The gate in front of the sign-ins' password checks.
  const Gate& password_checks() const { return password_checks_; }
  // How many times a connection's next request has waited behind its
  // refused password checks (HostOptions::check_pause).
  uint64_t held_back() const { return held_back_.load(); }
  // The places of connections not signed in, and of busy answers.
  const Places& unsigned_places() const { return unsigned_; }
  const Places& refusing_places() const { return refusing_; }
  // The budget of large replies being written.
  const SendBudget& sending() const { return sending_; }
  const HostIdentity& identity() const { return identity_; }
  database::Database& database() { return *database_; }
  const boundary::Registry& registry() const { return *registry_; }
  boundary::SharedState& shared() { return *shared_; }

 private:
  friend class HostConnection;
  friend class RunningHost;
  friend class Watchdog;

  struct SeatEntry {
    std::string person_id;
    std::string device_id;
    boundary::Actor actor;
    Seat seat;
    // The signed-in connection's socket, shut down to end it from outside;
    // its owner removes the seat before closing it.
    int fd = -1;
    uint64_t active = 0;  // order of the latest sign-in or request
  };
  // Adds the seat, then ends the least recently active other seats of its
  // computer and its person beyond their bounds (HostOptions).
  void seat_in(uint64_t number, SeatEntry entry);
  // Ends the seat from outside its connection: as remove_seat, and its
  // connection is shut down; with `why`, its connection and its watch
  // connection hear it (cut_reason).
  void cut_seat(uint64_t number, const char* why = nullptr);
  // Removes the seats chosen (under the seats lock) with their tickets,
  // shuts their connections down, releases the holds of people left with
  // no seat and wakes the news.
  template <class Choose>
  void cut_seats(Choose&& choose, const char* why);
  // Why a seat ended from outside, for its connection and its watch; the
  // latest 256 are kept.
  std::optional<std::string> cut_reason(uint64_t seat);
  struct Ended {
    bool removed = false;  // the seat was still there
    bool other = false;    // its person holds another seat
  };
  Ended remove_seat(const Session& session);

  std::shared_ptr<database::Database> database_;
  std::shared_ptr<const boundary::Registry> registry_;
  HostIdentity identity_;
  std::shared_ptr<boundary::SharedState> shared_;
  HostOptions options_;

  base::Mutex pairing_mu_;
  std::optional<pairing::PairingWindow> pairing_ VK_GUARDED_BY(pairing_mu_);

  Throttle throttle_;         // per login, for computers the host knows
  Throttle device_throttle_;  // per paired computer, whatever login it names
  Throttle peer_throttle_;    // per peer address, for tokens it does not
  Gate password_checks_{options_.max_password_checks};
  std::atomic<uint64_t> held_back_{0};

  std::atomic<uint64_t> next_seat_{0};
  base::Mutex seats_mu_;
  std::map<uint64_t, SeatEntry> seats_ VK_GUARDED_BY(seats_mu_);
  uint64_t activity_ VK_GUARDED_BY(seats_mu_) = 0;
  std::map<uint64_t, std::string> cut_reasons_ VK_GUARDED_BY(seats_mu_);
  base::Mutex tickets_mu_;
  std::map<std::string, uint64_t, std::less<>> tickets_ VK_GUARDED_BY(tickets_mu_);

  std::atomic<bool> stopping_{false};
  std::atomic<size_t> open_{0};
  // Ids of connections (and busy answers), for the watchdog and the places.
  std::atomic<uint64_t> next_connection_{0};
  // Connections neither signed in nor watching; busy answers being given.
  Places unsigned_{options_.max_unsigned, options_.max_unsigned_per_peer, /*take_own=*/false};
  Places refusing_{options_.max_refusing, options_.max_refusing_per_peer, /*take_own=*/true};
  SendBudget sending_{options_.max_sending_bytes, options_.max_making_bytes};
};

}  // namespace vk::net::host
