// The hosting computer's server: a TCP listener wrapped in TLS, one accept
// thread, one detached thread per accepted connection (each running
// serve_connection, host_session.h), and two helper threads: a watchdog that
// closes connections that stay silent before signing in, and a sweeper that
// ends the seats of a computer the moment it is revoked.
//
// HostState is what every connection and the hosting commands share: the
// pairing window, the sign-in throttles, the seats of signed-in people, the
// watch tickets and the stopping flag. It lives as long as its last holder;
// a new hosting run makes a new one.
//
// Sign-ins are throttled per login, per paired computer (whatever login it
// names) and, for tokens the host does not know, per peer address; at most
// max_password_checks of them check a password at once, the rest wait.
//
// Bounds for peers that have not signed in (HostOptions): at most
// max_connections connections at once, max_unsigned that are neither signed
// in nor watching, and max_unsigned_per_peer of those from one address, so
// that one address cannot take every place. A connection over a bound gets
// no session: it is answered once with the busy refusal and closed (at most
// kMaxRefusing such answers at once, each within kRefusalLimit; beyond that
// it is closed without a word). A connection must sign in (or start
// watching) within quiet_limit of being accepted, whatever it sends
// meanwhile, or its socket is shut down; one cut off later gets quiet_limit
// again from then. Signed-in and watching connections have no time-out.
//
// Locks: the pairing window, the seats, the watch tickets, the live
// connections and the watchdog's table are each taken alone, never two at
// once, and never together with the database connection lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "boundary/actor.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "models/record_codec.h"
#include "net/gate.h"
#include "net/identity.h"
#include "net/pairing.h"
#include "net/throttle.h"
#include "net/tls.h"

namespace vk::net::host {

using Clock = std::chrono::steady_clock;

// The one answer to a connection over a bound.
inline constexpr const char* kBusy =
    "The computer hosting the budget is busy. Try again in a minute.";
// At most this many busy answers are being given at once, each within
// kRefusalLimit (or quiet_limit when that is shorter).
inline constexpr size_t kMaxRefusing = 4;
inline constexpr std::chrono::milliseconds kRefusalLimit{5'000};

struct HostOptions {
  std::chrono::milliseconds quiet_limit{30'000};
  size_t max_connections = 64;
  size_t max_unsigned = 16;
  size_t max_unsigned_per_peer = 4;
  // Password checks at once; sign-ins beyond them wait their turn.
  size_t max_password_checks = 2;
  // Longest wait between two nudges on a watch connection.
  std::chrono::milliseconds nudge_interval{25'000};
  // How long a signed-in connection watches for its next request before
  // its thread sleeps (tls::TlsStream::set_read_spin): a joined computer
  // often asks again as soon as it has read a reply.
  std::chrono::microseconds request_spin{100};
  // The monotonic clock of the pairing window and the throttles.
  std::function<Clock::time_point()> clock;
  tls::Versions versions;
};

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

  // Ends the seats of every revoked computer at once: their tickets go,
  // their people's holds are released, their watch connections end.
  void sweep_revoked();

  bool stopping() const { return stopping_.load(); }
  Clock::time_point now() const { return options_.clock ? options_.clock() : Clock::now(); }

  const HostOptions& options() const { return options_; }
  // The gate in front of the sign-ins' password checks.
  const Gate& password_checks() const { return password_checks_; }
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
  };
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

  std::mutex pairing_mu_;
  std::optional<pairing::PairingWindow> pairing_;

  Throttle throttle_;         // per login, for computers the host knows
  Throttle device_throttle_;  // per paired computer, whatever login it names
  Throttle peer_throttle_;    // per peer address, for tokens it does not
  Gate password_checks_{options_.max_password_checks};

  std::atomic<uint64_t> next_seat_{0};
  std::mutex seats_mu_;
  std::map<uint64_t, SeatEntry> seats_;
  std::mutex tickets_mu_;
  std::map<std::string, uint64_t, std::less<>> tickets_;

  // Counts a connection that has not signed in from peer, unless a bound is
  // reached (then false and nothing counted; always counted when forced, for
  // a connection already served that is no longer signed in); uncounts one.
  bool admit_unsigned(const std::string& peer, bool force = false);
  void release_unsigned(const std::string& peer);

  std::atomic<bool> stopping_{false};
  std::atomic<size_t> open_{0};
  std::atomic<size_t> refusing_{0};
  std::mutex unsigned_mu_;  // the two below
  size_t unsigned_ = 0;
  std::map<std::string, size_t, std::less<>> unsigned_by_peer_;
};

// Closes connections that stay silent too long before signing in: each one
// arms a deadline before a read and disarms it after; at the deadline the
// watchdog shuts the socket down, which fails the read. The table's lock is
// held while shutting down, and a connection disarms before closing its
// socket, so a descriptor is never touched after it was closed.
class Watchdog {
 public:
  void arm(uint64_t id, int fd, Clock::time_point deadline);
  void disarm(uint64_t id);
  void run();  // the watchdog thread
  void stop();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint64_t, std::pair<Clock::time_point, int>> armed_;
  bool stopped_ = false;
};

// Duplicates of the accepted sockets, so stop can cut every connection.
class LiveConnections {
 public:
  // An id, or none when the socket cannot be duplicated (it is still served).
  std::optional<uint64_t> add(int fd);
  void remove(uint64_t id);
  // Shuts every socket down in both directions and closes the duplicates.
  void cut_all();

 private:
  std::atomic<uint64_t> next_{0};
  std::mutex mu_;
  std::map<uint64_t, int> fds_;
};

class RunningHost {
 public:
  RunningHost(const RunningHost&) = delete;
  RunningHost& operator=(const RunningHost&) = delete;
  ~RunningHost();

  // The listener's address as bound: IP text and port.
  const std::string& ip() const { return ip_; }
  uint16_t port() const { return port_; }
  const std::shared_ptr<HostState>& state() const { return host_; }

  // Stops accepting, ends every watch loop, joins the helper threads and
  // cuts every open connection. Idempotent; also run on destruction.
  void stop();

 private:
  friend std::unique_ptr<RunningHost> start(std::shared_ptr<HostState>, const std::string&,
                                            uint16_t);
  RunningHost() = default;
  void accept_loop();
  // Answers the busy refusal on a connection over a bound, then closes it.
  void refuse_busy(int fd);

  std::string ip_;
  uint16_t port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_flag_{false};
  std::shared_ptr<LiveConnections> live_;
  std::shared_ptr<HostState> host_;
  std::shared_ptr<tls::ServerConfig> tls_;
  std::shared_ptr<Watchdog> watchdog_;
  std::thread accept_thread_;
  std::thread watchdog_thread_;
  std::thread sweeper_thread_;
  std::shared_ptr<std::atomic<bool>> sweeper_done_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex stop_mu_;
};

// Listens on ip:port (the product passes "0.0.0.0"; tests 127.0.0.1 and port
// 0 for any free one). Throws std::runtime_error with the text the user sees:
//   "Could not set up secure hosting: {error}"
//   "Port {port} is already in use on this computer — vornKettle may already
//    be hosting in another window. Stop that, or choose a different port."
//   "Could not start hosting on port {port}: {error}"
//   "Could not read the hosting address: {error}"
// and the identity's own refusal text for an unreadable key.
std::unique_ptr<RunningHost> start(std::shared_ptr<HostState> host, const std::string& ip,
                                   uint16_t port);

}  // namespace vk::net::host
