#include "boundary/call_activity.h"

namespace vk::boundary {

void CallActivity::began() {
  base::MutexLock hold(mutex_);
  ++running_;
}

void CallActivity::ended() {
  {
    base::MutexLock hold(mutex_);
    --running_;
    ++ended_;
  }
  changed_.notify_all();
}

void CallActivity::stop() {
  {
    base::MutexLock hold(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}

bool CallActivity::wait_for_quiet(uint64_t& seen, std::chrono::milliseconds quiet) {
  base::MutexLock hold(mutex_);
  changed_.wait(hold, [&]() VK_REQUIRES(mutex_) { return stopped_ || ended_ != seen; });
  for (;;) {
    if (stopped_) return false;
    const uint64_t before = ended_;
    const bool moved = changed_.wait_for(hold, quiet, [&]() VK_REQUIRES(mutex_) {
      return stopped_ || ended_ != before || running_ > 0;
    });
    if (!moved) break;
    // A call is running or has just ended: wait for it, then for the quiet.
    changed_.wait(hold, [&]() VK_REQUIRES(mutex_) { return stopped_ || running_ == 0; });
  }
  seen = ended_;
  return true;
}

}  // namespace vk::boundary
