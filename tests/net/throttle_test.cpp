/*
 * Drives the sign-in throttle with time points the tests make up and pass in, so minutes of
 * lockout are checked without waiting. Failures are recorded against a login as typed, and the
 * remaining wait is then compared with an exact number of seconds, or with nullopt where the login
 * may try at once.
 */
#include "net/throttle.h"

#include <gtest/gtest.h>

namespace vk::net {
namespace {

using namespace std::chrono_literals;
using Clock = Throttle::Clock;

TEST(SignInThrottle, LocksFromTheFourthFailureForDoublingTimesCappedAtFiveMinutes) {
  Throttle t;
  Clock::time_point now{};
  EXPECT_EQ(t.retry_after("ann", now), std::nullopt);
  for (int i = 0; i < 3; ++i) t.record_failure("ann", now);
  EXPECT_EQ(t.retry_after("ann", now), std::nullopt);

  // Each further failure made once the lock has run out.
  const std::chrono::seconds expected[] = {2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s};
  // Failures 4 to 13: the wait doubles from 2 s to 256 s, and the next doubling, 512 s, is held at
  // 300 s.
  for (auto wait : expected) {
    t.record_failure("ann", now);
    EXPECT_EQ(t.retry_after("ann", now), wait);
    EXPECT_EQ(t.retry_after("ann", now + wait - 1s), 1s);
    now += wait;
    EXPECT_EQ(t.retry_after("ann", now), std::nullopt);
  }
  for (int i = 14; i < 30; ++i) t.record_failure("ann", now);
  EXPECT_EQ(t.retry_after("ann", now), 300s);
}

TEST(SignInThrottle, ASuccessClearsTheCount) {
  Throttle t;
  const Clock::time_point now{};
  t.record_failure("ann", now);
  t.record_failure("ann", now);
  t.record_success("ann");
  // With the two earlier failures still counted these would make five, and the login would be
  // locked.
  for (int i = 0; i < 3; ++i) t.record_failure("ann", now);
  EXPECT_EQ(t.retry_after("ann", now), std::nullopt);
  t.record_failure("ann", now);
  EXPECT_EQ(t.retry_after("ann", now), 2s);
}

TEST(SignInThrottle, CountsOneLoginHoweverItIsTypedAndNoOtherWithIt) {
  Throttle t;
  const Clock::time_point now{};
  // Four spellings make four failures of one login, just enough for the first lock of 2 s.
  for (const char* typed : {"Bob", " bob\t", "BOB\u00a0", "\u3000bOb"})
    t.record_failure(typed, now);
  EXPECT_EQ(t.retry_after("bob", now), 2s);
  EXPECT_EQ(t.retry_after("bobby", now), std::nullopt);
  // Full lower-casing, beyond A to Z.
  for (int i = 0; i < 4; ++i) t.record_failure("\u00c9MILE", now);
  EXPECT_EQ(t.retry_after("\u00e9mile", now), 2s);
  EXPECT_EQ(Throttle::normalise("  \u0130STANBUL "), "i\u0307stanbul");
}

}  // namespace
}  // namespace vk::net
