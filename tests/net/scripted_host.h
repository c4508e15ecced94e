// A stand-in host on a loopback address (127.0.0.1 unless the test names
// another) that plays a script over TLS against each connection it accepts,
// one at a time, so a test can answer a joining computer in ways the real
// host never would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "net/addresses.h"
#include "net/frame.h"
#include "net/protocol.h"
#include "net_support.h"

namespace vk::net::testing {

class ScriptedHost {
 public:
  // Runs with the server's stream, its handshake not yet run (the first
  // read runs it). A failure thrown from the script ends that connection.
  using Script = std::function<void(tls::TlsStream&)>;

  explicit ScriptedHost(Script script, const HostIdentity& identity = identity_a(),
                        addresses::Ipv4Address ip = addresses::Ipv4Address::of(127, 0, 0, 1))
      : ip_(ip), config_(identity), script_(std::move(script)) {
    listener_ = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = addresses::SocketAddress{ip, 0}.to_sockaddr();
    socklen_t len = sizeof a;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_.get(), 4) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("listen on " + ip.text());
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedHost() {
    stopping_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }

  addresses::SocketAddress address() const { return {ip_, port_}; }
  // Connections whose script has finished.
  int finished() const { return finished_.load(); }

 private:
  void serve() {
    while (!stopping_) {
      Fd connection(::accept(listener_.get(), nullptr, nullptr));
      if (connection.get() < 0) return;
      timeval tv{60, 0};  // a test never hangs on a silent client
      ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      try {
        tls::TlsStream stream = tls::TlsStream::server(config_, connection.get());
        script_(stream);
      } catch (const std::exception&) {
      }
      ++finished_;
    }
  }

  addresses::Ipv4Address ip_;
  Fd listener_;
  uint16_t port_ = 0;
  tls::ServerConfig config_;
  Script script_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> finished_{0};
  std::thread thread_;
};

inline void send(tls::TlsStream& s, const protocol::ServerMessage& m) {
  write_frame(s, protocol::encode(m));
}

// Reads until the peer closes; answers how many bytes came meanwhile.
inline size_t drain(tls::TlsStream& s) {
  size_t total = 0;
  char buffer[4096];
  try {
    while (size_t n = s.read_some(buffer, sizeof buffer)) total += n;
  } catch (const StreamError&) {
  }
  return total;
}

}  // namespace vk::net::testing
