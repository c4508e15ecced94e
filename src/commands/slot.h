// Slot<T>: one value behind a mutex of its own. lock() hands out a guard
// through which the value is read and written; the mutex is held for the
// guard's lifetime. An exception thrown while a guard is alive releases the
// mutex on the way out, so a failed command never leaves a slot unusable.
#pragma once

#include <mutex>
#include <utility>

#include "base/mutex.h"

namespace vk::commands {

template <class T>
class Slot {
 public:
  class Guard {
   public:
    Guard(base::Mutex& m, T& value) : lock_(m), value_(&value) {}
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

   private:
    std::unique_lock<base::Mutex> lock_;
    T* value_;
  };

  Slot() = default;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  // Not checked: the guard takes the mutex and holds it past this call's
  // end, which the analysis cannot follow; the value is reached only through
  // the guard, with the mutex held.
  Guard lock() VK_NO_THREAD_SAFETY_ANALYSIS { return Guard(mutex_, value_); }
  // A copy of the value, the mutex held only while copying.
  T copy() {
    base::MutexLock hold(mutex_);
    return value_;
  }

 private:
  base::Mutex mutex_;
  T value_ VK_GUARDED_BY(mutex_){};
};

}  // namespace vk::commands
