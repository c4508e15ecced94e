/*
 * Shuts down sockets whose deadline passes before they are disarmed. Connections edit the table
 * through arm and disarm, while one thread in run sweeps it and sleeps until the nearest deadline
 * left.
 */
#include "net/watchdog.h"

#include <sys/socket.h>

#include <algorithm>

namespace vk::net::host {

void Watchdog::arm(uint64_t id, int fd, Clock::time_point deadline) {
  bool sooner;
  {
    base::MutexLock lock(mu_);
    armed_[id] = {deadline, fd};
    sooner = deadline < planned_;
    if (sooner) planned_ = deadline;
  }
  if (sooner) cv_.notify_all();
}

void Watchdog::disarm(uint64_t id) {
  // The thread is not woken: at worst it wakes at the old deadline, finds nothing due and plans
  // again.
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
        // An entry fires once; a later disarm of the same id then erases nothing.
        it = armed_.erase(it);
      } else {
        next = std::min(next, it->second.first);
        ++it;
      }
    }
    planned_ = next;
    if (next == Clock::time_point::max())
      cv_.wait(lock);
    else
      cv_.wait_until(lock, next);
    planned_ = Clock::time_point::min();  // awake: every arm is seen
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
