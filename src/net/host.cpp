/*
 * Runs the hosting side: a listening socket whose accept thread gives each admitted connection a
 * detached thread, and the shared tables of pairing window, seats, tickets and unsigned counts.
 * start builds the TLS configuration, binds, and starts three threads: watchdog, sweeper and
 * accept loop. A connection over a bound goes to refuse_busy, which answers it on a short-lived
 * thread. The watchdog and LiveConnections both end a connection by shutting its socket down,
 * which wakes a thread blocked on it. stop ends accepting first, then the helper threads, and cuts
 * the remaining connections last.
 */
#include "net/host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "boundary/lease_operations.h"
#include "database/repository/devices_store.h"
#include "net/frame.h"
#include "net/host_session.h"
#include "net/protocol.h"

namespace vk::net::host {

models::OrderedJson Seat::to_json() const {
  models::OrderedJson j = models::OrderedJson::object();
  j["person"] = person;
  j["computer"] = computer;
  j["connected_at"] = connected_at;
  j["last_active_at"] = last_active_at;
  return j;
}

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
  // Opening again replaces an earlier window, so the earlier code no longer counts and the new one
  // starts with the full kTries.
  std::string code = pairing::generate_code();
  std::lock_guard lock(pairing_mu_);
  pairing_ = pairing::PairingWindow{code, now(), pairing::kTries};
  return code;
}

void HostState::close_pairing() {
  std::lock_guard lock(pairing_mu_);
  pairing_.reset();
}

// A window that has run out is only reported as closed; it is not removed here.
bool HostState::is_pairing() {
  const auto at = now();
  std::lock_guard lock(pairing_mu_);
  return pairing_ && pairing::is_open(*pairing_, at);
}

// ---- seats ----

std::vector<Seat> HostState::connected() {
  std::vector<Seat> out;
  {
    // The seats are copied under the lock and sorted after its release, so other threads need not
    // wait for the sort.
    std::lock_guard lock(seats_mu_);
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

// Takes out one seat and every ticket issued for it. The two locks are taken one after the other,
// never together. A session whose seat sweep_revoked has already taken finds nothing and sets
// neither flag, though the news is still woken.
HostState::Ended HostState::remove_seat(const Session& session) {
  {
    std::lock_guard lock(tickets_mu_);
    std::erase_if(tickets_, [&](const auto& t) { return t.second == session.seat; });
  }
  Ended ended;
  {
    std::lock_guard lock(seats_mu_);
    auto it = seats_.find(session.seat);
    if (it != seats_.end()) {
      // Copied because the erase destroys the entry, and the search must run after the erase so as
      // not to count this seat itself. A person with seats 3 and 7 who ends 3 gets other = true;
      // ending 7 next leaves it unset.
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

// Cuts the seats of revoked devices. The database is asked with no lock held, so a slow query
// keeps nobody waiting on seats_mu_. What is cut is copied out as the seats are erased, because
// the tickets and leases are dealt with after that lock is released.
void HostState::sweep_revoked() {
  {
    std::lock_guard lock(seats_mu_);
    // With nobody connected there is nothing to cut, which spares the sweeper a query on each of
    // its rounds.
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
    std::lock_guard lock(seats_mu_);
    for (auto it = seats_.begin(); it != seats_.end();) {
      // The match is by device, so a device with several seats loses them all in one pass.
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
    std::lock_guard lock(tickets_mu_);
    std::erase_if(tickets_, [&](const auto& t) {
      return std::any_of(cut.begin(), cut.end(),
                         [&](const auto& c) { return c.first == t.second; });
    });
  }
  for (const auto& [seat, actor] : cut) release_holds_of(actor);
  shared_->news().wake();
}

// ---- connections not signed in ----

bool HostState::admit_unsigned(const std::string& peer, bool force) {
  // Raises both counts, or neither when a bound is reached. With force the bounds are passed over
  // but the counts still rise, so each call that returns true needs one release_unsigned. Were
  // max_unsigned_per_peer 4, a peer's fifth connection would be refused while other peers still
  // got in, as long as the total stayed under max_unsigned.
  std::lock_guard lock(unsigned_mu_);
  auto it = unsigned_by_peer_.find(peer);
  const size_t from_peer = it == unsigned_by_peer_.end() ? 0 : it->second;
  if (!force && (unsigned_ >= options_.max_unsigned || from_peer >= options_.max_unsigned_per_peer))
    return false;
  ++unsigned_;
  if (it == unsigned_by_peer_.end())
    unsigned_by_peer_.emplace(peer, 1);
  else
    ++it->second;
  return true;
}

// A peer's entry goes when its count reaches zero, so the map holds only peers with connections
// still counted. The total is not lowered past zero, where an unsigned number would wrap.
void HostState::release_unsigned(const std::string& peer) {
  std::lock_guard lock(unsigned_mu_);
  if (unsigned_ > 0) --unsigned_;
  auto it = unsigned_by_peer_.find(peer);
  if (it != unsigned_by_peer_.end() && --it->second == 0) unsigned_by_peer_.erase(it);
}

// ---- watchdog ----

void Watchdog::arm(uint64_t id, int fd, Clock::time_point deadline) {
  {
    std::lock_guard lock(mu_);
    // An id that is already armed gets the new deadline in place of the old one.
    armed_[id] = {deadline, fd};
  }
  // run may be sleeping towards a later deadline, or with none at all, and must look again.
  cv_.notify_all();
}

// run shuts sockets down with mu_ held, so once this returns the watchdog no longer touches the
// descriptor and the caller may close it. No wake is needed: run at worst wakes at the old
// deadline and finds nothing due.
void Watchdog::disarm(uint64_t id) {
  std::lock_guard lock(mu_);
  armed_.erase(id);
}

// Shuts down the sockets whose deadline has passed, then sleeps until the earliest one left. With
// deadlines 5 s and 9 s ahead it sleeps 5 s, cuts the first, and sleeps 4 s more. Each wake,
// spurious ones included, rescans the whole map. An expired entry is erased, so it fires once.
void Watchdog::run() {
  std::unique_lock lock(mu_);
  while (!stopped_) {
    const auto now = Clock::now();
    auto next = Clock::time_point::max();
    for (auto it = armed_.begin(); it != armed_.end();) {
      if (it->second.first <= now) {
        ::shutdown(it->second.second, SHUT_RDWR);
        it = armed_.erase(it);
      } else {
        next = std::min(next, it->second.first);
        ++it;
      }
    }
    if (next == Clock::time_point::max())
      cv_.wait(lock);
    else
      cv_.wait_until(lock, next);
  }
}

void Watchdog::stop() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

// ---- live connections ----

std::optional<uint64_t> LiveConnections::add(int fd) {
  // The table keeps a duplicate of its own, so cut_all never acts on a number that the
  // connection's thread has closed and the system has given out again. Both numbers name one
  // socket: shutting the duplicate down also wakes reads on the original, while closing it leaves
  // the original open.
  const int dup = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return std::nullopt;
  const uint64_t id = next_.fetch_add(1);
  std::lock_guard lock(mu_);
  auto [it, inserted] = fds_.emplace(id, dup);
  if (!inserted) {
    ::close(it->second);
    it->second = dup;
  }
  return id;
}

void LiveConnections::remove(uint64_t id) {
  std::lock_guard lock(mu_);
  auto it = fds_.find(id);
  if (it == fds_.end()) return;
  ::close(it->second);
  fds_.erase(it);
}

// Only the duplicates are closed here. A remove that comes later finds no entry and does nothing.
void LiveConnections::cut_all() {
  std::lock_guard lock(mu_);
  for (auto& [id, fd] : fds_) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
  fds_.clear();
}

// ---- server ----

namespace {

std::string errno_text(int err) { return std::strerror(err); }

// Gives the numeric address without the port. accept_loop counts unsigned connections under this
// text, so connections from one address share a count whatever their source ports. Another address
// family gives an empty text.
std::string peer_text(const sockaddr_storage& addr) {
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
  }
  return text;
}

}  // namespace

std::unique_ptr<RunningHost> start(std::shared_ptr<HostState> host, const std::string& ip,
                                   uint16_t port) {
  std::shared_ptr<tls::ServerConfig> config;
  try {
    // Made before the socket, so a failure here leaves no descriptor to close.
    config = std::make_shared<tls::ServerConfig>(host->identity(), host->options().versions);
  } catch (const tls::SetupError& e) {
    throw std::runtime_error(std::string("Could not set up secure hosting: ") + e.what());
  }  // an unreadable key is the identity's BoundaryError, passed on as it is

  // Has room for either family; v4 and v6 below are views of the same bytes. Only numeric
  // addresses are taken: "::1" fails the first test and passes the second, while a name such as
  // "localhost" fails both and is reported with the text of EINVAL.
  sockaddr_storage addr{};
  socklen_t addr_len = 0;
  int family = AF_INET;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
      inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    addr_len = sizeof(sockaddr_in);
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
             inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    addr_len = sizeof(sockaddr_in6);
    family = AF_INET6;
  } else {
    throw std::runtime_error("Could not start hosting on port " + std::to_string(port) + ": " +
                             errno_text(EINVAL));
  }

  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    throw std::runtime_error("Could not start hosting on port " + std::to_string(port) + ": " +
                             errno_text(errno));
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), addr_len) != 0 || ::listen(fd, 128) != 0) {
    // Kept before the close, which may overwrite errno.
    const int err = errno;
    ::close(fd);
    if (err == EADDRINUSE)
      throw std::runtime_error(
          "Port " + std::to_string(port) +
          " is already in use on this computer — vornKettle may already be hosting in "
          "another window. Stop that, or choose a different port.");
    throw std::runtime_error("Could not start hosting on port " + std::to_string(port) + ": " +
                             errno_text(err));
  }
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  // Asked back from the system because port 0 lets it choose: the port reported in port_ is then
  // the real one, not 0.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0) {
    const int err = errno;
    ::close(fd);
    throw std::runtime_error("Could not read the hosting address: " + errno_text(err));
  }

  std::unique_ptr<RunningHost> running(new RunningHost());
  running->ip_ = peer_text(bound);
  running->port_ =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  running->listener_ = fd;
  running->live_ = std::make_shared<LiveConnections>();
  running->host_ = std::move(host);
  running->tls_ = std::move(config);
  running->watchdog_ = std::make_shared<Watchdog>();
  try {
    running->watchdog_thread_ = std::thread([w = running->watchdog_] { w->run(); });
    // A revocation wakes the news; the short wait is the backstop for a
    // wake that came while a sweep was running.
    running->sweeper_thread_ = std::thread([h = running->host_, done = running->sweeper_done_] {
      uint64_t seq = h->shared().news().current_mark().seq;
      while (!h->stopping()) {
        seq = h->shared().news().wait_past(seq, std::chrono::seconds(1)).seq;
        if (h->stopping()) break;
        h->sweep_revoked();
      }
      done->store(true);
    });
    // The raw pointer holds good because the object stays in place when the unique_ptr moves, and
    // its destructor joins this thread through stop.
    running->accept_thread_ = std::thread([r = running.get()] { r->accept_loop(); });
  } catch (const std::system_error& e) {
    // stop copes with a partial start: it joins only the threads that are joinable and closes the
    // listener.
    running->stop();
    throw std::runtime_error("Could not start hosting on port " + std::to_string(port) + ": " +
                             e.what());
  }
  return running;
}

void RunningHost::accept_loop() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    const int fd =
        ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    // Looked at before the result, because stop's shutdown makes accept fail and that failure must
    // end the loop, not be retried. A connection accepted at the same moment is closed unanswered.
    if (stop_flag_.load()) {
      if (fd >= 0) ::close(fd);
      return;
    }
    if (fd < 0) {
      // Out of descriptors or a peer that gave up: nothing to serve. A short
      // pause keeps a persistent failure from spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    HostState& h = *host_;
    const std::string from = peer_text(peer);
    // Tested before admit_unsigned raises its counts, so a connection refused here has nothing to
    // give back.
    if (h.open_.load() >= h.options_.max_connections) {
      refuse_busy(fd);
      continue;
    }
    if (!h.admit_unsigned(from)) {
      refuse_busy(fd);
      continue;
    }
    // A frame leaves as two TLS records; without this the second waits for
    // the peer's delayed acknowledgement of the first.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Counted before the thread starts, so the next round of the loop already sees this
    // connection.
    h.open_.fetch_add(1);
    const std::optional<uint64_t> live_id = live_->add(fd);
    try {
      // The thread is detached and may outlive the RunningHost, so it holds shared pointers of its
      // own to all it uses and captures no this.
      std::thread([host = host_, tls = tls_, live = live_, watchdog = watchdog_, fd, live_id, from,
                   accepted = Clock::now()] {
        serve_connection(host, tls, fd, ConnectionHelpers{watchdog, from, accepted});
        if (live_id) live->remove(*live_id);
      }).detach();
    } catch (const std::system_error&) {
      // No thread took the connection over, so all that was done since it was accepted is undone
      // here: the duplicate, the descriptor and both counts.
      if (live_id) live_->remove(*live_id);
      ::close(fd);
      h.open_.fetch_sub(1);
      h.release_unsigned(from);
    }
  }
}

namespace {

// Gives one connection over a bound its answer: the handshake, the busy
// refusal, then one frame read so that the peer's first message is not left
// unread (closing over unread bytes resets the connection, and the peer may
// then lose the answer before reading it).
void answer_busy(const tls::ServerConfig& config, int fd) {
  try {
    tls::TlsStream stream = tls::TlsStream::server(config, fd);
    write_frame(stream, protocol::encode(protocol::ServerMessage{protocol::Refused{kBusy, {}}}));
    read_frame(stream);
  } catch (const std::exception&) {
    // A peer that is not speaking the protocol, or that gave up.
  }
}

}  // namespace

void RunningHost::refuse_busy(int fd) {
  HostState& h = *host_;
  // fetch_add returns the count before this one, so at most kMaxRefusing answers run at once. A
  // connection beyond that takes its count back and is closed without an answer.
  if (h.refusing_.fetch_add(1) >= kMaxRefusing) {
    h.refusing_.fetch_sub(1);
    ::close(fd);
    return;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::optional<uint64_t> live_id = live_->add(fd);
  try {
    std::thread([host = host_, tls = tls_, live = live_, watchdog = watchdog_, fd, live_id] {
      static std::atomic<uint64_t> next{0};
      // Watchdog ids of their own, apart from the sessions'.
      const uint64_t id = (uint64_t{1} << 63) | next.fetch_add(1);
      // Bounds the handshake, the write and the read together by the shorter of the two limits. A
      // peer that stalls has its socket shut down, the blocked call returns, and the thread goes
      // on to its clean-up.
      watchdog->arm(
          id, fd,
          Clock::now() + std::min<Clock::duration>(host->options().quiet_limit, kRefusalLimit));
      answer_busy(*tls, fd);
      watchdog->disarm(id);  // before closing: never a closed descriptor
      if (live_id) live->remove(*live_id);
      ::close(fd);
      host->refusing_.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    if (live_id) live_->remove(*live_id);
    ::close(fd);
    h.refusing_.fetch_sub(1);
  }
}

// A repeated call, such as the destructor's after an explicit stop, finds the listener at -1 and
// no thread joinable, so it only repeats the flags and the wake.
void RunningHost::stop() {
  std::lock_guard lock(stop_mu_);
  // Set before the listener is shut down, so that accept_loop finds it when its accept returns.
  stop_flag_.store(true);
  if (host_) {
    host_->stopping_.store(true);
    host_->shared().news().wake();
  }
  // Shutting the listener down wakes the blocked accept at once, whatever
  // address it is bound to.
  if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
  // Joined before the listener is closed, since the closed number could be given out again while
  // accept_loop still used it. New entries in live_ come from that thread, so none can slip in
  // after cut_all at the end.
  if (accept_thread_.joinable()) accept_thread_.join();
  if (listener_ >= 0) {
    ::close(listener_);
    listener_ = -1;
  }
  if (watchdog_) watchdog_->stop();
  if (watchdog_thread_.joinable()) watchdog_thread_.join();
  if (sweeper_thread_.joinable()) {
    // Woken until it has seen the flag: one wake could fall between its
    // check and its wait.
    while (!sweeper_done_->load()) {
      host_->shared().news().wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    sweeper_thread_.join();
  }
  if (live_) live_->cut_all();
}

RunningHost::~RunningHost() { stop(); }

}  // namespace vk::net::host
