// The hosting computer's relay: a nudge for each advance of the news, none
// for a quiet wait or for stopping, and stopping returns only once the
// thread has ended.
#include "net/relay.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vk::net {
namespace {

using namespace std::chrono_literals;

struct Heard {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<boundary::Mark> marks;

  std::shared_ptr<const Relay::Callback> callback() {
    return std::make_shared<const Relay::Callback>([this](const boundary::Mark& m) {
      std::lock_guard<std::mutex> hold(mu);
      marks.push_back(m);
      cv.notify_all();
    });
  }
  bool wait_for(size_t n) {
    std::unique_lock<std::mutex> hold(mu);
    return cv.wait_for(hold, 5s, [&] { return marks.size() >= n; });
  }
  size_t count() {
    std::lock_guard<std::mutex> hold(mu);
    return marks.size();
  }
};

TEST(Relay, NudgesOnlyWhenTheNewsAdvanced) {
  auto shared = std::make_shared<boundary::SharedState>();
  shared->news().publish(boundary::Notice::people_changed());  // before the start: not news
  Heard heard;
  auto relay = Relay::start(shared, heard.callback(), 20ms);
  std::this_thread::sleep_for(80ms);  // several quiet waits run out
  EXPECT_EQ(heard.count(), 0u);
  shared->news().wake();  // woken with nothing new
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(heard.count(), 0u);

  shared->news().publish(boundary::Notice::people_changed());
  ASSERT_TRUE(heard.wait_for(1));
  EXPECT_EQ(heard.marks[0], shared->news().current_mark());
  EXPECT_EQ(heard.marks[0].seq, 2u);
  shared->news().publish(boundary::Notice::people_changed());
  ASSERT_TRUE(heard.wait_for(2));
  EXPECT_EQ(heard.marks[1].seq, 3u);

  relay.reset();  // the stop's wake-up calls nothing
  EXPECT_EQ(heard.count(), 2u);
}

TEST(Relay, StoppingReturnsPromptlyAfterTheThreadEnded) {
  auto shared = std::make_shared<boundary::SharedState>();
  Heard heard;
  auto cb = heard.callback();
  for (int i = 0; i < 20; ++i) {
    // The default wait of 25 seconds: a stop that only woke waits already
    // begun could hang here.
    auto relay = Relay::start(shared, cb);
    const auto t0 = std::chrono::steady_clock::now();
    relay.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  }
  EXPECT_EQ(heard.count(), 0u);
}

}  // namespace
}  // namespace vk::net
