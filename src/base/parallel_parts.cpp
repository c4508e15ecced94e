#include "base/parallel_parts.h"

#include <algorithm>
#include <memory>
#include <system_error>

#include "base/mutex.h"
#include "base/task_threads.h"

namespace vk::base {

size_t parallel_threads() { return std::clamp<size_t>(processor_count(), 1, 8); }

void run_on_threads(size_t threads, const std::function<void()>& body) {
  // Outlives the call: a helper may start only after the caller has gone.
  struct Join {
    Mutex mutex;
    CondVar ended;
    size_t running VK_GUARDED_BY(mutex) = 0;
    bool closed VK_GUARDED_BY(mutex) = false;  // the caller's run has ended: late helpers skip
  };
  auto join = std::make_shared<Join>();
  for (size_t i = 1; i < threads; ++i) {
    try {
      TaskThreads::shared().start([join, &body] {
        {
          MutexLock lock(join->mutex);
          if (join->closed) return;
          ++join->running;
        }
        body();
        MutexLock lock(join->mutex);
        --join->running;
        join->ended.notify_all();
      });
    } catch (const std::system_error&) {
      // No more threads to be had: those started and this one share the work.
      break;
    }
  }
  body();
  MutexLock lock(join->mutex);
  join->closed = true;
  join->ended.wait(lock, [&]() VK_REQUIRES(join->mutex) { return join->running == 0; });
}

}  // namespace vk::base
