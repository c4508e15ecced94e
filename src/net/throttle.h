// Throttle: slows down password guessing against the hosting computer.
//
// Failed sign-ins are counted per login (trimmed of Unicode white space at
// both ends and fully lower-cased, so " Bob" and "bob " share a count),
// whatever computer they come from. From the fourth failure in a row on, the
// login is locked for 2 << min(n - 4, 20) seconds, at most 300: 2, 4, 8 ...
// 256, then 300. A success removes the login's record; a lock that ran out
// keeps the count, so the next failure locks again for longer. The memory
// lasts as long as the throttle (one hosting run) and is never written.
//
// Every call takes the one lock for its whole run and never fails. The
// caller reads its monotonic clock once per sign-in and passes that instant
// to retry_after and record_failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/mutex.h"

namespace vk::net {

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the login must still wait, or nullopt.
  std::optional<Clock::duration> retry_after(std::string_view login, Clock::time_point now);
  void record_failure(std::string_view login, Clock::time_point now);
  void record_success(std::string_view login);

  // The key a login is counted under.
  static std::string normalise(std::string_view login);

 private:
  struct Record {
    uint32_t failures = 0;
    std::optional<Clock::time_point> locked_until;
  };
  base::Mutex mutex_;
  // Ordered, so logins chosen by a peer cannot crowd one hash bucket.
  std::map<std::string, Record> records_ VK_GUARDED_BY(mutex_);
};

}  // namespace vk::net
