// Slot<T>: one value behind a mutex of its own. lock() hands out a guard
// through which the value is read and written; the mutex is held for the
// guard's lifetime. An exception thrown while a guard is alive releases the
// mutex on the way out, so a failed command never leaves a slot unusable.
#pragma once

#include <mutex>
#include <utility>

namespace vk::commands {

template <class T>
class Slot {
 public:
  class Guard {
   public:
    Guard(std::mutex& m, T& value) : lock_(m), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  Guard lock() { return Guard(mutex_, value_); }
  // A copy of the value, the mutex held only while copying.
  T copy() {
    std::lock_guard<std::mutex> hold(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_{};
};

}  // namespace vk::commands
