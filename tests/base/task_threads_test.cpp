// The shared task threads, the lane that bounds how many tasks of one kind
// run at once, and work run in parts.
#include "base/task_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/parallel_parts.h"

namespace vk::base {
namespace {

using namespace std::chrono_literals;

TEST(TaskThreads, StartsEachTaskAtOnceEvenWhileOthersBlock) {
  // Four tasks that each wait for all four: they only end if none waits
  // for a thread.
  constexpr int kTasks = 4;
  std::atomic<int> arrived{0};
  std::vector<std::promise<void>> done(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    // i is captured by value because the loop moves on while the task still needs its own index.
    TaskThreads::shared().start([&, i] {
      ++arrived;
      while (arrived < kTasks) std::this_thread::sleep_for(1ms);
      done[i].set_value();
    });
  }
  // Bounded, so a pool that held tasks back would fail here instead of blocking in get.
  for (auto& d : done) EXPECT_EQ(d.get_future().wait_for(10s), std::future_status::ready);
}

// Two kinds of task test the two sides: the first pair proves that two can run together, and the
// ten after it record the highest count they see.
TEST(TaskLane, RunsUpToItsWidthAtOnceAndNoMore) {
  std::atomic<int> running{0}, most{0}, ran{0};
  std::atomic<bool> met{false};
  {
    TaskLane lane(2);
    // The first two wait for each other: they end only if both run at once.
    for (int i = 0; i < 2; ++i) {
      lane.submit([&] {
        ++running;
        // With a lane that ran one task at a time, the wait would end here with met still false
        // rather than go on for good.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (running < 2 && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(1ms);
        // The earlier result is kept because the partner may look again only after this task has
        // lowered the count.
        met = met || running == 2;
        --running;
        ++ran;
      });
    }
    for (int i = 0; i < 10; ++i) {
      lane.submit([&] {
        const int now = ++running;
        // Raises most to now without a lock. A failed exchange loads the current value into seen,
        // and the loop ends once the value is stored or another task has recorded one at least as
        // high.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Holds the place for a while, so that tasks beyond the width would overlap and be
        // counted.
        std::this_thread::sleep_for(2ms);
        --running;
        ++ran;
      });
    }
  }  // waits for every task
  EXPECT_TRUE(met);
  EXPECT_EQ(ran, 12);
  EXPECT_LE(most.load(), 2);
}

// A width of one keeps the tasks from overlapping, so the order of the list is the order in which
// they started.
TEST(TaskLane, StartsTasksInSubmissionOrder) {
  std::mutex m;
  std::vector<int> started;
  {
    TaskLane lane(1);
    for (int i = 0; i < 12; ++i) {
      lane.submit([&, i] {
        std::lock_guard lock(m);
        started.push_back(i);
      });
    }
  }
  EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(RunInParts, RunsEveryPartOnceOverSeveralThreads) {
  constexpr size_t kParts = 64;
  std::vector<std::atomic<int>> runs(kParts);
  std::mutex m;
  std::set<std::thread::id> threads;
  run_in_parts(kParts, 4, [&](size_t part) {
    ++runs[part];
    // Without the pause one thread might finish the parts before the others had begun, and the
    // count of threads below could be 1.
    std::this_thread::sleep_for(2ms);
    // The set is shared and needs the lock; the run counts are atomics and do not.
    std::lock_guard lock(m);
    threads.insert(std::this_thread::get_id());
  });
  for (size_t i = 0; i < kParts; ++i) EXPECT_EQ(runs[i], 1) << i;
  EXPECT_GT(threads.size(), 1u);
  EXPECT_LE(threads.size(), 4u);
}

// Parts 4 and 7 both throw, possibly in either order in time, and the caller must get the one from
// part 4. The count of ten shows that a failure does not stop the parts still to come.
TEST(RunInParts, RethrowsTheLowestFailingPartAfterAllHaveRun) {
  std::atomic<int> ran{0};
  try {
    run_in_parts(10, 3, [&](size_t part) {
      ++ran;
      if (part == 7 || part == 4) throw std::runtime_error("part " + std::to_string(part));
    });
    FAIL() << "no failure rethrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "part 4");
  }
  EXPECT_EQ(ran, 10);
}

// calls can be a plain int because with one thread the parts run on the caller, as the thread id
// check confirms; with no parts the body is not called, whatever the number of threads.
TEST(RunInParts, NoPartsAndOneThreadStayOnTheCaller) {
  int calls = 0;
  run_in_parts(0, 8, [&](size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
  const auto caller = std::this_thread::get_id();
  run_in_parts(5, 1, [&](size_t) {
    ++calls;
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  EXPECT_EQ(calls, 5);
}

}  // namespace
}  // namespace vk::base
