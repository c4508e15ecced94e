#include "net/running_host.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "net/frame.h"
#include "net/host_session.h"
#include "net/protocol.h"
#include "net/sharing_error.h"

namespace vk::net::host {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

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
    config = std::make_shared<tls::ServerConfig>(host->identity(), host->options().versions);
  } catch (const tls::SetupError& e) {
    throw SharingError(std::string("Could not set up secure hosting: ") + e.what());
  }  // an unreadable key is the identity's BoundaryError, passed on as it is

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
    throw SharingError("Could not start hosting on port " + std::to_string(port) + ": " +
                       errno_text(EINVAL));
  }

  // Closed by its owner on every failure below.
  base::Fd listener(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener)
    throw SharingError("Could not start hosting on port " + std::to_string(port) + ": " +
                       errno_text(errno));
  const int one = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), addr_len) != 0 ||
      ::listen(listener.get(), 128) != 0) {
    const int err = errno;
    listener.reset();
    if (err == EADDRINUSE)
      throw SharingError(
          "Port " + std::to_string(port) +
          " is already in use on this computer — vornKettle may already be hosting in "
          "another window. Stop that, or choose a different port.");
    throw SharingError("Could not start hosting on port " + std::to_string(port) + ": " +
                       errno_text(err));
  }
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &bound_len) != 0) {
    const int err = errno;
    listener.reset();
    throw SharingError("Could not read the hosting address: " + errno_text(err));
  }

  std::unique_ptr<RunningHost> running(new RunningHost());
  running->ip_ = peer_text(bound);
  running->port_ =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(bound).sin6_port
                                        : reinterpret_cast<sockaddr_in&>(bound).sin_port);
  running->listener_ = std::move(listener);
  running->live_ = std::make_shared<LiveConnections>();
  running->host_ = std::move(host);
  running->tls_ = std::move(config);
  running->watchdog_ = std::make_shared<Watchdog>();
  try {
    running->watchdog_thread_ =
        base::ServiceThread::start("vk-host-watch", [w = running->watchdog_] { w->run(); });
    // A revocation wakes the news; the short wait is the backstop for a
    // wake that came while a sweep was running.
    running->sweeper_thread_ = base::ServiceThread::start(
        "vk-host-sweep", [h = running->host_, done = running->sweeper_done_] {
          uint64_t seq = h->shared().news().current_mark().seq;
          while (!h->stopping()) {
            seq = h->shared().news().wait_past(seq, std::chrono::seconds(1)).seq;
            if (h->stopping()) break;
            h->sweep_revoked();
          }
          done->store(true);
        });
    running->accept_thread_ =
        base::ServiceThread::start("vk-host-accept", [r = running.get()] { r->accept_loop(); });
  } catch (const std::system_error& e) {
    running->stop();
    throw SharingError("Could not start hosting on port " + std::to_string(port) + ": " + e.what());
  }
  return running;
}

template <class Body>
void RunningHost::launch(const char* name, Body body) {
  base::MutexLock lock(threads_mu_);
  const uint64_t number = next_thread_++;
  // The thread may end before it is filed; reap() finds it on a later turn.
  threads_.emplace(
      number, base::ServiceThread::start(name, [this, number, body = std::move(body)]() mutable {
        body();
        base::MutexLock done(threads_mu_);
        ended_.push_back(number);
      }));
}

void RunningHost::reap() {
  std::vector<base::ServiceThread> finished;
  {
    base::MutexLock lock(threads_mu_);
    // A loop, not erase_if: the lock analysis cannot see that a lambda runs
    // under the lock held here.
    for (auto n = ended_.begin(); n != ended_.end();) {
      auto it = threads_.find(*n);
      if (it == threads_.end()) {
        ++n;
        continue;
      }
      finished.push_back(std::move(it->second));
      threads_.erase(it);
      n = ended_.erase(n);
    }
  }
  // Joined with no lock held: each has only its return left to run.
}

void RunningHost::accept_loop() {
  for (;;) {
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    base::Fd fd(
        ::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC));
    if (stop_flag_.load()) return;  // closing what was accepted, if anything
    if (!fd) {
      // Out of descriptors or a peer that gave up: nothing to serve. A short
      // pause keeps a persistent failure from spinning.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    reap();
    HostState& h = *host_;
    const std::string from = peer_text(peer);
    // A write that makes no progress for this long fails, and the
    // connection ends with it: a peer that never reads holds no reply.
    const auto stall = h.options_.send_stall;
    timeval tv{static_cast<time_t>(stall.count() / 1000),
               static_cast<suseconds_t>(stall.count() % 1000 * 1000)};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // A frame leaves as two TLS records; without this the second waits for
    // the peer's delayed acknowledgement of the first.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const uint64_t id = h.next_connection_.fetch_add(1);
    // At a full host a connection not signed in gives way, as over the
    // bound of those: the one evicted leaves a moment later, so the count
    // of open connections may pass the bound by that much meanwhile.
    // Connections already ended whose threads have not finished do not make
    // it full: cutting a live one for them gains nothing, as they leave by
    // themselves. On 2 starved cores, under a flood that kept re-opening
    // what gave way, such ones were most of the count, and the one live
    // connection not signed in, a computer's sign-in, was cut for each
    // newcomer.
    const bool full = h.open_.load() >= h.options_.max_connections &&
                      live_->served_open() >= h.options_.max_connections;
    if (!h.unsigned_.admit(id, from, fd.get(), /*force=*/false, /*make_room=*/full)) {
      refuse_busy(std::move(fd), from);
      continue;
    }
    const std::optional<uint64_t> live_id = live_->add(fd.get());
    if (!live_id) {
      h.unsigned_.release(id);  // before the socket closes here
      continue;
    }
    h.open_.fetch_add(1);
    try {
      // The socket goes with the thread; one that cannot be had closes it.
      launch("vk-host-conn", [host = host_, tls = tls_, live = live_, watchdog = watchdog_,
                              fd = std::move(fd), live_id, from, id,
                              accepted = Clock::now()]() mutable {
        serve_connection(host, tls, std::move(fd), ConnectionHelpers{watchdog, from, accepted, id});
        live->remove(*live_id);
      });
    } catch (const std::system_error&) {
      live_->remove(*live_id);
      h.open_.fetch_sub(1);
      h.unsigned_.release(id);
    }
  }
}

namespace {

// Gives one connection over a bound its answer: the handshake, the busy
// refusal, then one frame read so that the peer's first message is not left
// unread (closing over unread bytes resets the connection, and the peer may
// then lose the answer before reading it). shook runs once the handshake is
// done.
template <class F>
void answer_busy(const tls::ServerConfig& config, int fd, F&& shook) {
  try {
    tls::TlsStream stream = tls::TlsStream::server(config, fd);
    stream.handshake();
    shook();
    write_frame(stream, protocol::encode(protocol::ServerMessage{protocol::Refused{kBusy, {}}}));
    read_frame(stream);
  } catch (const std::exception&) {
    // A peer that is not speaking the protocol, or that gave up.
  }
}

}  // namespace

void RunningHost::refuse_busy(base::Fd fd, const std::string& from) {
  HostState& h = *host_;
  const uint64_t id = h.next_connection_.fetch_add(1);
  // Without a place (every one held by an answer past its handshake) the
  // socket is closed without a word.
  if (!h.refusing_.admit(id, from, fd.get())) return;
  const std::optional<uint64_t> live_id = live_->add(fd.get(), /*served=*/false);
  if (!live_id) {
    h.refusing_.release(id);
    return;
  }
  try {
    launch("vk-host-refuse", [host = host_, tls = tls_, live = live_, watchdog = watchdog_,
                              fd = std::move(fd), live_id, id]() mutable {
      watchdog->arm(
          id, fd.get(),
          Clock::now() + std::min<Clock::duration>(host->options().quiet_limit, kRefusalLimit));
      // Once the peer speaks TLS the answer is as good as given: it no
      // longer gives way to a newcomer.
      answer_busy(*tls, fd.get(), [&] { host->refusing_.set_evictable(id, false); });
      watchdog->disarm(id);  // before closing: never a closed descriptor
      host->refusing_.release(id);
      live->remove(*live_id);
      fd.reset();
    });
  } catch (const std::system_error&) {
    live_->remove(*live_id);
    h.refusing_.release(id);
  }
}

void RunningHost::stop() {
  base::MutexLock lock(stop_mu_);
  stop_flag_.store(true);
  if (host_) {
    host_->stopping_.store(true);
    host_->shared().news().wake();
    host_->sending_.close();  // replies waiting their turn end
  }
  // Shutting the listener down wakes the blocked accept at once, whatever
  // address it is bound to.
  if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
  accept_thread_.join();
  listener_.reset();
  if (watchdog_) watchdog_->stop();
  watchdog_thread_.join();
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
  // Every connection's read now fails; each ends its session and returns.
  std::map<uint64_t, base::ServiceThread> left;
  {
    base::MutexLock hold(threads_mu_);
    left = std::move(threads_);
    threads_.clear();
    ended_.clear();
  }
  for (auto& [number, thread] : left) thread.join();
}

RunningHost::~RunningHost() { stop(); }

}  // namespace vk::net::host
