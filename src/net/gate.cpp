#include "net/gate.h"

#include <algorithm>

namespace vk::net {

Gate::Gate(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

size_t Gate::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void Gate::enter() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return inside_ < limit_; });
  ++inside_;
  peak_ = std::max(peak_, inside_);
}

void Gate::leave() {
  {
    std::lock_guard lock(mutex_);
    --inside_;
  }
  freed_.notify_one();
}

}  // namespace vk::net
