// Shared fixtures of the LAN tests: socket pairs, loopback TLS connections on
// 127.0.0.1, identities made once, and an in-memory keychain whose answers a
// test chooses.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "net/credentials.h"
#include "net/identity.h"
#include "net/tls.h"

namespace vk::net::testing {

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

inline std::pair<Fd, Fd> socket_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
  return {Fd(fds[0]), Fd(fds[1])};
}

// Whether the descriptor has something to read within the wait.
inline bool readable(int fd, int wait_ms = 50) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, wait_ms) > 0;
}

// A connected pair of TCP sockets on 127.0.0.1.
inline std::pair<Fd, Fd> tcp_pair() {
  Fd listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(listener.get(), 1) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("listen on 127.0.0.1");
  Fd client(::socket(AF_INET, SOCK_STREAM, 0));
  if (::connect(client.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("connect to 127.0.0.1");
  Fd server(::accept(listener.get(), nullptr, nullptr));
  if (server.get() < 0) throw std::runtime_error("accept");
  return {std::move(client), std::move(server)};
}

// Identities are slow enough to make that each is made once per run.
inline const HostIdentity& identity_a() {
  static const HostIdentity id = HostIdentity::generate();
  return id;
}
inline const HostIdentity& identity_b() {
  static const HostIdentity id = HostIdentity::generate();
  return id;
}

// A TLS connection over loopback TCP, both handshakes done.
struct TlsPair {
  Fd client_fd, server_fd;
  std::unique_ptr<tls::TlsStream> client, server;
};

// Runs both handshakes; the client's failure (if any) is rethrown, the
// server's is swallowed (it only follows from the client's).
inline TlsPair tls_pair(const tls::ClientConfig& client_config,
                        const HostIdentity& host = identity_a(),
                        tls::Versions server_versions = {}) {
  TlsPair p;
  std::tie(p.client_fd, p.server_fd) = tcp_pair();
  tls::ServerConfig server_config(host, server_versions);
  p.server =
      std::make_unique<tls::TlsStream>(tls::TlsStream::server(server_config, p.server_fd.get()));
  p.client =
      std::make_unique<tls::TlsStream>(tls::TlsStream::client(client_config, p.client_fd.get()));
  auto server_side = std::async(std::launch::async, [&] {
    try {
      p.server->handshake();
    } catch (const StreamError&) {
    }
  });
  try {
    p.client->handshake();
  } catch (...) {
    ::shutdown(p.client_fd.get(), SHUT_RDWR);
    server_side.wait();
    throw;
  }
  server_side.wait();
  return p;
}

inline tls::ClientConfig pinned_to(const HostIdentity& id, tls::Versions v = {}) {
  return tls::ClientConfig(std::make_shared<tls::PinnedServerCertVerifier>(id.fingerprint()), v);
}

// A keychain in memory that answers as the test says.
class FakeKeychain : public credentials::Keychain {
 public:
  bool answering = true;          // false: every call is Unavailable / false
  bool keeps = true;              // false: write answers false
  std::string hand_back_instead;  // non-empty: read answers this in place of the secret
  std::map<std::string, std::string> entries;
  int calls = 0;

  credentials::Lookup read(const std::string& account) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (!answering) return {credentials::Answer::Unavailable, {}};
    auto it = entries.find(account);
    if (it == entries.end()) return {credentials::Answer::Absent, {}};
    if (!hand_back_instead.empty()) return {credentials::Answer::Found, hand_back_instead};
    return {credentials::Answer::Found, it->second};
  }
  bool write(const std::string& account, const std::string& secret) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (!answering || !keeps) return false;
    entries[account] = secret;
    return true;
  }
  void erase(const std::string& account) override {
    std::lock_guard lock(mutex_);
    ++calls;
    if (answering) entries.erase(account);
  }

 private:
  std::mutex mutex_;
};

}  // namespace vk::net::testing
