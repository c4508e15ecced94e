#include "net/watchdog.h"

#include <sys/socket.h>

#include <algorithm>

namespace vk::net::host {

void Watchdog::arm(uint64_t id, int fd, Clock::time_point deadline) {
  {
    base::MutexLock lock(mu_);
    armed_[id] = {deadline, fd};
  }
  cv_.notify_all();
}

void Watchdog::disarm(uint64_t id) {
  base::MutexLock lock(mu_);
  armed_.erase(id);
}

void Watchdog::run() {
  base::MutexLock lock(mu_);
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
    base::MutexLock lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

}  // namespace vk::net::host
