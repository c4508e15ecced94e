// RunningHost: the hosting computer's server while it runs (host.h): the
// listening socket, the accept thread, the watchdog's and the sweeper's
// threads, and the live connections that stop cuts. start() makes one.
//
// The accept thread ("vk-host-accept") gives each connection it accepts a
// thread of its own ("vk-host-conn", or "vk-host-refuse" for one answered
// busy): it holds the host state and the TLS configuration for as long as
// it runs, and closes its socket when it ends. The accept thread joins
// those that have ended before it starts another; stop() cuts every socket
// and then joins every one left, so nothing a host started outlives it (a
// fuzzer that started a host per input ran out of descriptors, and a
// session still running at exit held its TLS session). A connection whose
// socket cannot be kept for stop to cut is closed unserved. The sweeper
// ("vk-host-sweep") waits for news and ends the seats of revoked computers
// and of people no longer active.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/mutex.h"
#include "base/service_thread.h"
#include "net/host_state.h"
#include "net/live_connections.h"
#include "net/tls.h"
#include "net/watchdog.h"

namespace vk::net::host {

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
  void refuse_busy(base::Fd fd, const std::string& from);
  // Starts a connection's thread, kept to be joined (throws as
  // base::ServiceThread::start). body runs, then the thread notes its end.
  template <class Body>
  void launch(const char* name, Body body);
  // Joins the connection threads that have ended.
  void reap();

  std::string ip_;
  uint16_t port_ = 0;
  base::Fd listener_;
  std::atomic<bool> stop_flag_{false};
  std::shared_ptr<LiveConnections> live_;
  std::shared_ptr<HostState> host_;
  std::shared_ptr<tls::ServerConfig> tls_;
  std::shared_ptr<Watchdog> watchdog_;
  base::ServiceThread accept_thread_;
  base::ServiceThread watchdog_thread_;
  base::ServiceThread sweeper_thread_;
  std::shared_ptr<std::atomic<bool>> sweeper_done_ = std::make_shared<std::atomic<bool>>(false);
  base::Mutex threads_mu_;
  uint64_t next_thread_ VK_GUARDED_BY(threads_mu_) = 0;
  std::map<uint64_t, base::ServiceThread> threads_ VK_GUARDED_BY(threads_mu_);
  std::vector<uint64_t> ended_ VK_GUARDED_BY(threads_mu_);
  base::Mutex stop_mu_;  // serialises stop(); guards no member
};

// Listens on ip:port (the product passes "0.0.0.0"; tests 127.0.0.1 and port
// 0 for any free one). Throws SharingError (sharing_error.h) with the text
// the user sees:
//   "Could not set up secure hosting: {error}"
//   "Port {port} is already in use on this computer — vornKettle may already
//    be hosting in another window. Stop that, or choose a different port."
//   "Could not start hosting on port {port}: {error}"
//   "Could not read the hosting address: {error}"
// and the identity's own refusal text for an unreadable key (BoundaryError).
std::unique_ptr<RunningHost> start(std::shared_ptr<HostState> host, const std::string& ip,
                                   uint16_t port);

}  // namespace vk::net::host
