// Gate: lets at most a fixed number of holders through at once; the others
// wait until a place is free. The host puts every password check behind one
// (sign-ins, and a signed-in person's own password changes): each holds
// 19 MiB of memory (the password hash's cost) for some 50 ms of processor,
// and a peer may start as many as it has connections.
//
// Every holder comes under a key (the host's: the paired computer). A place
// that frees goes to the waiting key that holds the fewest places, the one
// that has waited longest among equals, so a key with one check waiting goes
// ahead of a key with many: however many checks one computer queues, another
// computer waits for at most about one check ahead of its own. Before, with
// 60 connections of one person queueing checks, another computer's sign-in
// waited 1.2–3.3 s.
//
// peak() is the most holders there have been at once since the gate was
// made; it only ever grows.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "base/mutex.h"

namespace vk::net {

class Gate {
 public:
  // limit is at least 1 (0 counts as 1).
  explicit Gate(size_t limit);
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Holds a place under the key for the pass's life.
  class Pass {
   public:
    Pass(Gate& gate, std::string_view key) : gate_(gate), key_(key) { gate_.enter(key_); }
    ~Pass() { gate_.leave(key_); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    Gate& gate_;
    std::string key_;
  };

  size_t limit() const { return limit_; }
  size_t peak() const;

 private:
  struct Waiter {
    const std::string* key;
    bool admitted = false;
  };
  void enter(const std::string& key);  // blocks until a place is given
  void leave(const std::string& key);
  void admit_waiting() VK_REQUIRES(mutex_);

  const size_t limit_;
  mutable base::Mutex mutex_;
  base::CondVar freed_;
  size_t inside_ VK_GUARDED_BY(mutex_) = 0;
  size_t peak_ VK_GUARDED_BY(mutex_) = 0;
  std::map<std::string, size_t, std::less<>> held_ VK_GUARDED_BY(mutex_);
  std::list<Waiter*> waiting_ VK_GUARDED_BY(mutex_);  // in order of arrival
};

}  // namespace vk::net
