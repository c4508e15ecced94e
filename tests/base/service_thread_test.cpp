// The long-lived service thread: its name, its stack, joining and detaching,
// and a start that cannot be had.
#include "base/service_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace vk::base {
namespace {

using namespace std::chrono_literals;

std::string own_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// The captured locals are written on the other thread and read here without a lock; join makes
// that sound, as the body has ended by then.
TEST(ServiceThread, RunsTheBodyOnAThreadOfItsOwnUnderItsName) {
  std::string name;
  std::thread::id id;
  ServiceThread::start("vk-test-loop", [&] {
    name = own_name();
    id = std::this_thread::get_id();
  }).join();
  EXPECT_EQ(name, "vk-test-loop");
  EXPECT_NE(id, std::this_thread::get_id());
}

// Linux keeps 16 bytes for a thread name with its closing NUL, and pthread_setname_np refuses a
// longer one outright, so the name has to be cut beforehand.
TEST(ServiceThread, ANameIsCutToTheFifteenBytesTheSystemKeeps) {
  std::string name;
  ServiceThread::start("vk-a-name-much-too-long", [&] { name = own_name(); }).join();
  EXPECT_EQ(name, "vk-a-name-much-");
}

TEST(ServiceThread, TheDestructorAndAMoveOntoOneJoinTheThreadItHeld) {
  std::atomic<bool> ended{false};
  {
    // Leaving the scope must wait out the 50 ms sleep; without a join in the destructor, ended
    // would most likely still be false below.
    ServiceThread t = ServiceThread::start("vk-test-slow", [&] {
      std::this_thread::sleep_for(50ms);
      ended = true;
    });
    EXPECT_TRUE(t.joinable());
  }
  EXPECT_TRUE(ended);

  std::atomic<int> ran{0};
  std::atomic<bool> go{false};
  ServiceThread t = ServiceThread::start("vk-test-first", [&] {
    std::this_thread::sleep_for(50ms);
    ++ran;
  });
  // The right side runs first, so the second thread is already going when the assignment joins the
  // first. It waits for go before counting, which keeps ran at exactly 1 for the check.
  t = ServiceThread::start("vk-test-second", [&] {
    while (!go) std::this_thread::sleep_for(1ms);
    ++ran;
  });
  EXPECT_EQ(ran, 1) << "the first was joined before the second was taken";
  go = true;
  t.join();
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(t.joinable());
  t.join();  // nothing held: nothing to join
}

TEST(ServiceThread, AMovedBodyOwnsWhatItHoldsAndADetachedThreadGoesOnAlone) {
  // A body may hold what cannot be copied (a descriptor's owner).
  std::promise<int> seen;
  // The future is taken before the promise moves into the body.
  auto seen_future = seen.get_future();
  auto held = std::make_unique<int>(7);
  // The unique_ptr and the promise make this lambda move-only, so start must not need to copy it.
  ServiceThread t = ServiceThread::start(
      "vk-test-alone",
      [held = std::move(held), seen = std::move(seen)]() mutable { seen.set_value(*held); });
  t.detach();
  EXPECT_FALSE(t.joinable());
  // A detached thread cannot be joined, so the promise tells of its end; the time limit turns a
  // lost thread into a failure rather than a hang.
  ASSERT_EQ(seen_future.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(seen_future.get(), 7);
}

TEST(ServiceThread, RunsOnTheStackItAsksFor) {
  size_t stack = 0;
  ServiceThread::start("vk-test-stack",
                       [&] {
                         pthread_attr_t attr;
                         // A failed ASSERT here leaves just the lambda; stack then stays 0 and the
                         // check after the join fails too.
                         ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
                         pthread_attr_getstacksize(&attr, &stack);
                         pthread_attr_destroy(&attr);
                       },
                       {.stack_bytes = 4u << 20})
      .join();
  // At least, not exactly, because the system may give more than was asked for.
  EXPECT_GE(stack, size_t{4} << 20);
}

TEST(ServiceThread, AThreadThatCannotBeHadThrowsTheSystemsErrorAndDropsTheBody) {
  // The body captures a copy of this pointer, so the count falls back to 1 only when the body has
  // been destroyed.
  auto held = std::make_shared<int>(1);
  bool ran = false;
  try {
    // Below the least stack a thread may have: refused before any thread.
    ServiceThread::start("vk-test-never", [&ran, held] { ran = true; }, {.stack_bytes = 1});
    FAIL() << "started";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EINVAL);
    // The text must be the system's message alone, with no words of context before it.
    EXPECT_EQ(std::string(e.what()), std::error_code(EINVAL, std::generic_category()).message());
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(held.use_count(), 1) << "the body was destroyed with what it held";
}

}  // namespace
}  // namespace vk::base
