// CallActivity: how busy the boundary is, for work that should wait until
// the program has had nothing to do for a while (kept_reads.h prepares the
// largest reads then). dispatch counts every call it runs, the owner's and
// the peers'.
#pragma once

#include <chrono>
#include <cstdint>

#include "base/mutex.h"

namespace vk::boundary {

class CallActivity {
 public:
  // Counts one call as running for the scope's life.
  class Scope {
   public:
    explicit Scope(CallActivity& activity) : activity_(activity) { activity_.began(); }
    ~Scope() { activity_.ended(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallActivity& activity_;
  };

  // Blocks until a call has ended that `seen` has not counted, then until no
  // call has been running for `quiet`; `seen` then counts every call ended so
  // far. False (at once, or while waiting) once stop() has been called.
  bool wait_for_quiet(uint64_t& seen, std::chrono::milliseconds quiet);
  // Ends every wait, now and later.
  void stop();

 private:
  void began();
  void ended();

  base::Mutex mutex_;
  base::CondVar changed_;
  uint64_t ended_ VK_GUARDED_BY(mutex_) = 0;
  int running_ VK_GUARDED_BY(mutex_) = 0;
  bool stopped_ VK_GUARDED_BY(mutex_) = false;
};

}  // namespace vk::boundary
