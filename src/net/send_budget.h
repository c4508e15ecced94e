// SendBudget: bounds the bytes of the hosting computer's large replies that
// are held to be written at once. A reply takes its size out of the budget
// before it is written and gives it back once written (or once its
// connection fails); one computer (key) holds at most half the budget, so
// another computer's reply always finds room beside one that does not read.
// A size over half the budget is counted as half. Of those waiting, room
// goes first to the one whose computer has the fewest replies in either pool
// (held or waiting), then holds the least, then has waited longest, so a
// computer that does not read cannot keep others waiting by asking again
// and again.
//
// It also remembers the largest reply each operation has made (note), and
// keeps a second, smaller pool of the same rules for replies being made
// (Pool::Making): a reply of an operation known to make large ones takes
// that much of it while it is made, so that many made at once, each about
// twice its size while its tree and text live together, are not held
// beside those being written. Once made, a reply waits in the sending pool
// for its own size only: a one-month listing of an operation that has made
// the whole listing (54.8 MB) had waited, beside computers that did not
// read, for room for the whole one, up to the send stall (30 s), and its
// joined computer had given up first.
//
// Measured on the generated budget: a signed-in computer asking for the
// whole listing (54.8 MB) on connection after connection and never reading
// made the host hold about 110 MB per connection (259 MB at 1, 2,387 MB at
// 20), each until its peer closed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "base/mutex.h"

namespace vk::net::host {

class SendBudget {
 public:
  // Replies being written, and replies being made.
  enum class Pool { Sending, Making };

  // `making` is the capacity of the making pool (0: a quarter of capacity).
  explicit SendBudget(uint64_t capacity, uint64_t making = 0)
      : pools_{PoolState{capacity ? capacity : 1, 0, 0, {}, {}},
               PoolState{making ? making : std::max<uint64_t>(capacity / 4, 1), 0, 0, {}, {}}} {}
  SendBudget(const SendBudget&) = delete;
  SendBudget& operator=(const SendBudget&) = delete;

  // The bytes a reply of `size` is counted as.
  uint64_t charge_of(uint64_t size, Pool pool = Pool::Sending) const;
  // Takes charge_of(size) for key if it fits now (and nobody waits); the
  // charge, or 0 when it does not fit.
  uint64_t try_take(std::string_view key, uint64_t size, Pool pool = Pool::Sending);
  // Waits until it fits; the charge, or 0 once close() was called.
  uint64_t take(std::string_view key, uint64_t size, Pool pool = Pool::Sending);
  void give(std::string_view key, uint64_t charge, Pool pool = Pool::Sending);
  // Every wait of either pool ends with 0, now and from now on.
  void close();

  // The largest reply of the operation noted so far (0: none).
  uint64_t expected(std::string_view operation) const;
  void note(std::string_view operation, uint64_t size);

  uint64_t capacity(Pool pool = Pool::Sending) const { return state(pool).capacity; }
  // The most held at once so far.
  uint64_t peak(Pool pool = Pool::Sending) const;
  // How many takes of either pool are waiting for room now.
  size_t waiting() const;

 private:
  struct PoolState {
    uint64_t capacity;
    uint64_t held = 0;
    uint64_t peak = 0;
    std::map<std::string, uint64_t, std::less<>> by_key;
    std::map<std::string, uint64_t, std::less<>> holds_by_key;  // takes not given back
  };
  struct Waiter {
    std::string_view key;
    uint64_t charge;
    Pool pool;
  };
  PoolState& state(Pool pool) { return pools_[pool == Pool::Making ? 1 : 0]; }
  const PoolState& state(Pool pool) const { return pools_[pool == Pool::Making ? 1 : 0]; }
  bool fits(const PoolState& p, std::string_view key, uint64_t charge) const VK_REQUIRES(mu_);
  static uint64_t held_by(const PoolState& p, std::string_view key);
  // The replies of key held or waiting in either pool.
  uint64_t replies_of(std::string_view key) const VK_REQUIRES(mu_);
  // Whether `me` is the waiter of its pool that the room goes to now.
  bool first(const Waiter* me) const VK_REQUIRES(mu_);
  bool waiting_in(Pool pool) const VK_REQUIRES(mu_);
  void count(PoolState& p, std::string_view key, uint64_t charge) VK_REQUIRES(mu_);

  mutable base::Mutex mu_;
  base::CondVar given_;
  // Each pool's counts are guarded by mu_; its capacity is fixed.
  PoolState pools_[2];
  bool closed_ VK_GUARDED_BY(mu_) = false;
  std::map<std::string, uint64_t, std::less<>> largest_ VK_GUARDED_BY(mu_);
  std::list<const Waiter*> waiting_ VK_GUARDED_BY(mu_);  // in order of arrival
};

}  // namespace vk::net::host
