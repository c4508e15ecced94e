#include "net/gate.h"

#include <algorithm>

namespace vk::net {

Gate::Gate(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

size_t Gate::peak() const {
  base::MutexLock lock(mutex_);
  return peak_;
}

void Gate::enter() {
  base::MutexLock lock(mutex_);
  freed_.wait(lock, [&]() VK_REQUIRES(mutex_) { return inside_ < limit_; });
  ++inside_;
  peak_ = std::max(peak_, inside_);
}

void Gate::leave() {
  {
    base::MutexLock lock(mutex_);
    --inside_;
  }
  freed_.notify_one();
}

}  // namespace vk::net
