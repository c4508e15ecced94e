// Watchdog: closes the hosting computer's connections (host.h) that stay
// silent too long before signing in. Each one arms a deadline before a read
// and disarms it after; at the deadline the watchdog shuts the socket down,
// which fails the read. The table's lock is held while shutting down, and a
// connection disarms before closing its socket, so a descriptor is never
// touched after it was closed. Arming wakes the watchdog's thread only when
// the new deadline comes before the one it sleeps until, so a connection can
// arm around each piece of a write for the cost of a lock. run() is the
// watchdog's thread
// ("vk-host-watch", started and joined by RunningHost); it returns once
// stop() has been called.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "base/mutex.h"
#include "net/host_options.h"

namespace vk::net::host {

class Watchdog {
 public:
  void arm(uint64_t id, int fd, Clock::time_point deadline);
  void disarm(uint64_t id);
  void run();  // the watchdog thread
  void stop();

 private:
  base::Mutex mu_;
  base::CondVar cv_;
  std::map<uint64_t, std::pair<Clock::time_point, int>> armed_ VK_GUARDED_BY(mu_);
  bool stopped_ VK_GUARDED_BY(mu_) = false;
  // When run() next looks, unless woken.
  Clock::time_point planned_ VK_GUARDED_BY(mu_) = Clock::time_point::min();
};

}  // namespace vk::net::host
