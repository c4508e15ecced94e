#include "base/parallel_parts.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/task_threads.h"

namespace vk::base {

size_t parallel_threads() { return std::clamp<size_t>(processor_count(), 1, 8); }

void run_on_threads(size_t threads, const std::function<void()>& body) {
  // Outlives the call: a helper may start only after the caller has gone.
  struct Join {
    std::mutex mutex;
    std::condition_variable ended;
    size_t running = 0;
    bool closed = false;  // the caller's run has ended: late helpers skip
  };
  auto join = std::make_shared<Join>();
  for (size_t i = 1; i < threads; ++i) {
    try {
      TaskThreads::shared().start([join, &body] {
        {
          std::lock_guard lock(join->mutex);
          if (join->closed) return;
          ++join->running;
        }
        body();
        std::lock_guard lock(join->mutex);
        --join->running;
        join->ended.notify_all();
      });
    } catch (const std::system_error&) {
      // No more threads to be had: those started and this one share the work.
      break;
    }
  }
  body();
  std::unique_lock lock(join->mutex);
  join->closed = true;
  join->ended.wait(lock, [&] { return join->running == 0; });
}

}  // namespace vk::base
