// Gate: lets at most a fixed number of holders through at once; the others
// wait until a place is free. The host puts its password checks behind one:
// each holds 19 MiB of memory (the password hash's cost) for some 50 ms of
// processor, and a peer may start as many as it has connections.
//
// peak() is the most holders there have been at once since the gate was
// made; it only ever grows.
#pragma once

#include <cstddef>

#include "base/mutex.h"

namespace vk::net {

class Gate {
 public:
  // limit is at least 1 (0 counts as 1).
  explicit Gate(size_t limit);
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Holds a place for the pass's life.
  class Pass {
   public:
    explicit Pass(Gate& gate) : gate_(gate) { gate_.enter(); }
    ~Pass() { gate_.leave(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    Gate& gate_;
  };

  size_t limit() const { return limit_; }
  size_t peak() const;

 private:
  void enter();  // blocks until a place is free
  void leave();

  const size_t limit_;
  mutable base::Mutex mutex_;
  base::CondVar freed_;
  size_t inside_ VK_GUARDED_BY(mutex_) = 0;
  size_t peak_ VK_GUARDED_BY(mutex_) = 0;
};

}  // namespace vk::net
