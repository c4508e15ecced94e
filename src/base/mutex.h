// Mutex, MutexLock and CondVar: the process's locks, annotated so that
// clang's thread-safety analysis (thread_annotations.h) can check each use.
// libstdc++'s std::mutex carries no such annotation; these wrap it and add
// nothing at run time (every call is inline and forwards).
//
//   Mutex      a plain, non-recursive mutex. Taking it again on the thread
//              that holds it deadlocks, as std::mutex does. Constant-
//              initialised, so a mutex at namespace scope or a function's
//              static is usable before any constructor has run.
//   MutexLock  holds a Mutex from its construction to its end. unlock() and
//              lock() let go of it and take it again within that life (the
//              destructor then lets go only if it is held); the analysis
//              follows both.
//   CondVar    a condition variable waited on through a MutexLock. A wait
//              lets go of the mutex while it blocks and holds it again when
//              it returns, as std::condition_variable does; it may wake
//              without a notification, so a wait without a predicate belongs
//              in a loop. A predicate runs with the mutex held: a lambda
//              that reads guarded members says so with VK_REQUIRES.
//
// The analysis checks members marked VK_GUARDED_BY(mutex) and functions
// marked VK_REQUIRES(mutex) / VK_EXCLUDES(mutex) against the locks a
// function is seen to hold; it runs in every clang build. Under GCC the
// annotations vanish and these are std::mutex, std::unique_lock and
// std::condition_variable by another name.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/thread_annotations.h"

namespace vk::base {

class CondVar;
class MutexLock;

class VK_CAPABILITY("mutex") Mutex {
 public:
  constexpr Mutex() noexcept = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() VK_ACQUIRE() { mutex_.lock(); }
  void unlock() VK_RELEASE() { mutex_.unlock(); }
  bool try_lock() VK_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

class VK_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) VK_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() VK_RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Lets go of the mutex, and takes it again, within the lock's life.
  void unlock() VK_RELEASE() { lock_.unlock(); }
  void lock() VK_ACQUIRE() { lock_.lock(); }

 private:
  friend class CondVar;
  std::unique_lock<std::mutex> lock_;
};

class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void notify_one() noexcept { cv_.notify_one(); }
  void notify_all() noexcept { cv_.notify_all(); }

  // Blocks until notified (or woken spuriously).
  void wait(MutexLock& lock) { cv_.wait(lock.lock_); }
  // Blocks until ready() is true.
  template <class Predicate>
  void wait(MutexLock& lock, Predicate ready) {
    cv_.wait(lock.lock_, std::move(ready));
  }
  // Blocks until ready() is true or `limit` has passed: ready()'s last answer.
  template <class Rep, class Period, class Predicate>
  bool wait_for(MutexLock& lock, const std::chrono::duration<Rep, Period>& limit, Predicate ready) {
    return cv_.wait_for(lock.lock_, limit, std::move(ready));
  }
  // Blocks until ready() is true or `deadline` has come: ready()'s last answer.
  template <class Clock, class Duration, class Predicate>
  bool wait_until(MutexLock& lock, const std::chrono::time_point<Clock, Duration>& deadline,
                  Predicate ready) {
    return cv_.wait_until(lock.lock_, deadline, std::move(ready));
  }
  // Blocks until notified, woken spuriously, or `deadline` has come.
  template <class Clock, class Duration>
  std::cv_status wait_until(MutexLock& lock,
                            const std::chrono::time_point<Clock, Duration>& deadline) {
    return cv_.wait_until(lock.lock_, deadline);
  }

 private:
  std::condition_variable cv_;
};

}  // namespace vk::base
