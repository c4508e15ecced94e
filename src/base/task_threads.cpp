/*
 * Workers take tasks from a queue under one mutex, waiting between tasks until woken or timed out.
 * A lane runs on top of them: it occupies up to its width of workers, each draining the lane's own
 * queue before it goes back.
 */
#include "base/task_threads.h"

#include <thread>
#include <utility>

namespace vk::base {

TaskThreads& TaskThreads::shared() {
  static auto* const threads = new TaskThreads;
  return *threads;
}

void TaskThreads::start(std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    if (idle_ > 0) {
      --idle_;  // that waiting thread is now this task's
      tasks_.push_back(std::move(task));
      ready_.notify_one();
      return;
    }
  }
  std::thread([this, first = std::move(task)]() mutable { work(std::move(first)); }).detach();
}

void TaskThreads::work(std::function<void()> task) {
  for (;;) {
    task();
    // Frees what the task captured now, not after a wait of up to 30 seconds.
    task = nullptr;
    MutexLock lock(mutex_);
    if (idle_ >= kMostIdle) return;
    // idle_ is the waiting threads less the tasks queued for them: start() has already subtracted
    // for a queued task, so only a timeout subtracts here.
    ++idle_;
    if (!ready_.wait_for(lock, kIdleFor, [&]() VK_REQUIRES(mutex_) { return !tasks_.empty(); })) {
      --idle_;
      return;
    }
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
}

TaskLane::TaskLane(size_t width) : width_(width == 0 ? 1 : width) {}

TaskLane::~TaskLane() {
  MutexLock lock(mutex_);
  ended_.wait(lock, [&]() VK_REQUIRES(mutex_) { return running_ == 0; });
}

void TaskLane::submit(std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    if (running_ >= width_) {
      waiting_.push_back(std::move(task));
      return;
    }
    ++running_;
  }
  try {
    TaskThreads::shared().start(
        [this, first = std::move(task)]() mutable { drain(std::move(first)); });
  } catch (...) {
    // Gives the slot back, or the destructor would wait for it forever.
    MutexLock lock(mutex_);
    --running_;
    ended_.notify_all();
    throw;
  }
}

// Runs the task, then those waiting, until none is left.
void TaskLane::drain(std::function<void()> task) {
  for (;;) {
    task();
    task = nullptr;
    MutexLock lock(mutex_);
    if (waiting_.empty()) {
      --running_;
      // Notified under the lock: the lane may be destroyed once it is let go.
      ended_.notify_all();
      return;
    }
    // running_ stays as it is: the slot passes straight to the next task.
    task = std::move(waiting_.front());
    waiting_.pop_front();
  }
}

}  // namespace vk::base
