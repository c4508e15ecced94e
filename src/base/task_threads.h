// TaskThreads: the process's one set of worker threads. Everything that
// runs work off its caller's thread takes its threads from here: the
// dispatcher's asynchronous commands, the window's command messages (through
// a TaskLane), the helpers of work run in parts (parallel_parts.h) and the
// window's HTTPS transfers. The one exception is a loop that lasts as long
// as its owner wants it (an accept loop, a reader blocked on a socket),
// which has a base::ServiceThread of its own (service_thread.h) rather than
// keep one of these from every task after it.
//
// start() runs each task at once, on a thread that has nothing else to do or
// else on a new one, so a long task never holds up another; a thread whose
// task has ended waits a while for the next one rather than ending, because
// starting a thread (its stack faulted in anew) costs more than many a short
// task. A task must not throw. start() may be called from any thread,
// including a task's; it throws std::system_error when no thread can be had.
//
// Against threads made and joined per task, in the same minutes (load 9–11):
// the balances' pass shared out over several reads took 28.7–33.4 ms against
// 38.0–38.2 ms, and a new thread per boundary task had cost about 0.3 ms on
// this kind of virtual machine. The import stayed within its spread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>

#include "base/mutex.h"
#include "base/processors.h"

namespace vk::base {

class TaskThreads {
 public:
  // The process's set, made on first use and never destroyed (its threads
  // may still be finishing a task when the process ends).
  static TaskThreads& shared();

  TaskThreads() = default;
  TaskThreads(const TaskThreads&) = delete;
  TaskThreads& operator=(const TaskThreads&) = delete;

  void start(std::function<void()> task);

 private:
  static constexpr size_t kMostIdle = 8;
  static constexpr std::chrono::seconds kIdleFor{30};

  void work(std::function<void()> task);

  Mutex mutex_;
  CondVar ready_;
  std::deque<std::function<void()>> tasks_ VK_GUARDED_BY(mutex_);
  size_t idle_ VK_GUARDED_BY(mutex_) = 0;
};

// At most `width` tasks at once of those submitted here, started in
// submission order, on the shared TaskThreads; a task beyond them waits for
// one to end. submit() may be called from any thread. The destructor waits
// until every task submitted has run.
class TaskLane {
 public:
  explicit TaskLane(size_t width);
  TaskLane(const TaskLane&) = delete;
  TaskLane& operator=(const TaskLane&) = delete;
  ~TaskLane();

  void submit(std::function<void()> task);

 private:
  void drain(std::function<void()> task);

  const size_t width_;
  Mutex mutex_;
  CondVar ended_;
  std::deque<std::function<void()>> waiting_ VK_GUARDED_BY(mutex_);
  size_t running_ VK_GUARDED_BY(mutex_) = 0;
};

}  // namespace vk::base
