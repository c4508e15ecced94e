// WorkerPool: a fixed set of threads that run the interface's command
// messages, so the GTK main thread never waits for a command. submit() may
// be called from any thread; tasks start in submission order. The pool lives
// as long as the process (its threads are never joined: the process ends
// with the event loop).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vk::desktop {

class WorkerPool {
 public:
  explicit WorkerPool(size_t threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Stops taking tasks, lets running ones finish and joins the threads.
  ~WorkerPool();

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vk::desktop
