/*
 * Places are handed out by whoever changes the queue: enter queues a waiter and leave gives a
 * place back, and both then run admit_waiting under the mutex, which marks the chosen waiters
 * admitted.
 */
#include "net/gate.h"

#include <algorithm>

namespace vk::net {

Gate::Gate(size_t limit) : limit_(std::max<size_t>(limit, 1)) {}

size_t Gate::peak() const {
  base::MutexLock lock(mutex_);
  return peak_;
}

void Gate::admit_waiting() {
  bool any = false;
  while (inside_ < limit_ && !waiting_.empty()) {
    auto chosen = waiting_.begin();
    size_t fewest = SIZE_MAX;
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
      auto h = held_.find(*(*it)->key);
      const size_t held = h == held_.end() ? 0 : h->second;
      // Strictly fewer keeps the earliest waiter among equals. With A holding 2 places and queued
      // before B, who holds none, the scan first picks A, then B, and stops.
      if (held < fewest) {
        fewest = held;
        chosen = it;
        if (held == 0) break;
      }
    }
    (*chosen)->admitted = true;
    ++held_[*(*chosen)->key];
    ++inside_;
    waiting_.erase(chosen);
    any = true;
  }
  peak_ = std::max(peak_, inside_);
  if (any) freed_.notify_all();
}

void Gate::enter(const std::string& key) {
  base::MutexLock lock(mutex_);
  Waiter me{&key};
  waiting_.push_back(&me);
  admit_waiting();
  freed_.wait(lock, [&] { return me.admitted; });
}

void Gate::leave(const std::string& key) {
  base::MutexLock lock(mutex_);
  --inside_;
  auto h = held_.find(key);
  if (h != held_.end() && --h->second == 0) held_.erase(h);
  admit_waiting();
}

}  // namespace vk::net
