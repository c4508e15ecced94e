// SendBudget: bounds the bytes of the hosting computer's large replies that
// are held to be written at once. A reply takes its size out of the budget
// before it is written and gives it back once written (or once its
// connection fails); one computer (key) holds at most half the budget, so
// another computer's reply always finds room beside one that does not read.
// A size over half the budget is counted as half. Of those waiting, room
// goes first to the one whose computer holds the least (then the one that
// has waited longest), so a computer that does not read cannot keep others
// waiting by asking again and again.
//
// It also remembers the largest reply each operation has made (note): a
// reply of an operation known to make large ones takes that much before it
// is made, so that replies waiting their turn are not made, and held,
// beside those being written.
//
// Measured on the generated budget: a signed-in computer asking for the
// whole listing (54.8 MB) on connection after connection and never reading
// made the host hold about 110 MB per connection (259 MB at 1, 2,387 MB at
// 20), each until its peer closed.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

#include "base/mutex.h"

namespace vk::net::host {

class SendBudget {
 public:
  explicit SendBudget(uint64_t capacity) : capacity_(capacity ? capacity : 1) {}
  SendBudget(const SendBudget&) = delete;
  SendBudget& operator=(const SendBudget&) = delete;

  // The bytes a reply of `size` is counted as.
  uint64_t charge_of(uint64_t size) const;
  // Takes charge_of(size) for key if it fits now; the charge, or 0 when it
  // does not fit.
  uint64_t try_take(std::string_view key, uint64_t size);
  // Waits until it fits; the charge, or 0 once close() was called.
  uint64_t take(std::string_view key, uint64_t size);
  void give(std::string_view key, uint64_t charge);
  // Every wait ends with 0, now and from now on.
  void close();

  // The largest reply of the operation noted so far (0: none).
  uint64_t expected(std::string_view operation) const;
  void note(std::string_view operation, uint64_t size);

  uint64_t capacity() const { return capacity_; }
  // The most held at once so far.
  uint64_t peak() const;

 private:
  struct Waiter {
    std::string_view key;
    uint64_t charge;
  };
  bool fits(std::string_view key, uint64_t charge) const VK_REQUIRES(mu_);
  uint64_t held_by(std::string_view key) const VK_REQUIRES(mu_);
  // Whether `me` is the waiter that the room goes to now.
  bool first(const Waiter* me) const VK_REQUIRES(mu_);
  void count(std::string_view key, uint64_t charge) VK_REQUIRES(mu_);

  const uint64_t capacity_;
  mutable base::Mutex mu_;
  base::CondVar given_;
  uint64_t held_ VK_GUARDED_BY(mu_) = 0;
  uint64_t peak_ VK_GUARDED_BY(mu_) = 0;
  bool closed_ VK_GUARDED_BY(mu_) = false;
  std::map<std::string, uint64_t, std::less<>> by_key_ VK_GUARDED_BY(mu_);
  std::map<std::string, uint64_t, std::less<>> largest_ VK_GUARDED_BY(mu_);
  std::list<const Waiter*> waiting_ VK_GUARDED_BY(mu_);  // in order of arrival
};

}  // namespace vk::net::host
