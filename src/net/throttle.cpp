/*
 * Keeps a failure count and a lock end for each normalised login. record_failure raises the count
 * and derives the lock from it, retry_after only reads the lock, and record_success drops the
 * record, so the next failure counts from one.
 */
#include "net/throttle.h"

#include <algorithm>

#include "base/utf8.h"
#include "services/importer/text.h"

namespace vk::net {
namespace {

std::chrono::seconds lock_length(uint32_t failures) {
  if (failures < 4) return std::chrono::seconds(0);
  // The cap keeps the shift within 64 bits however high the count. The eleventh failure gives 2 <<
  // 7 = 256 seconds; the twelfth gives 512, cut to 300.
  const uint32_t shift = std::min<uint32_t>(failures - 4, 20);
  return std::chrono::seconds(std::min<int64_t>(int64_t{2} << shift, 300));
}

}  // namespace

std::string Throttle::normalise(std::string_view login) {
  // The wire only carries valid text; anything else is counted as it is
  // mended, so it still shares a record with itself.
  const std::string text =
      base::is_valid_utf8(login) ? std::string(login) : base::utf8_lossy(login);
  return base::full_lower_case(services::importer::text::trim(text));
}

std::optional<Throttle::Clock::duration> Throttle::retry_after(std::string_view login,
                                                               Clock::time_point now) {
  const std::string key = normalise(login);
  base::MutexLock lock(mutex_);
  auto it = records_.find(key);
  // A lock ending exactly now is over, so a returned wait is above zero.
  if (it == records_.end() || !it->second.locked_until || now >= *it->second.locked_until)
    return std::nullopt;
  return *it->second.locked_until - now;
}

void Throttle::record_failure(std::string_view login, Clock::time_point now) {
  const std::string key = normalise(login);
  base::MutexLock lock(mutex_);
  Record& r = records_[key];
  // Stops at the maximum, since wrapping to zero would lift the lock.
  if (r.failures < UINT32_MAX) ++r.failures;
  if (r.failures >= 4)
    r.locked_until = now + lock_length(r.failures);
  else
    r.locked_until.reset();
}

void Throttle::record_success(std::string_view login) {
  const std::string key = normalise(login);
  base::MutexLock lock(mutex_);
  records_.erase(key);
}

}  // namespace vk::net
