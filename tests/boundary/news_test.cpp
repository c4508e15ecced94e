/*
 * Exercises a bounded, numbered log of notices from the reader's side. Publishing gives a notice
 * the next sequence number, and a mark pairs such a number with the id of the run it came from.
 * With a mark, a reader either catches up on the later notices its grants allow, or is told to
 * start over when the gap can no longer be filled. The waiting tests block on real threads with
 * timeouts far longer than the test allows, so an early return can only come from a newer notice
 * or a wake.
 */
#include "boundary/news.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

#include "boundary/news_catch_up.h"

using namespace vk::boundary;
using namespace std::chrono_literals;
using vk::models::Json;

namespace {

Actor reader(Grants grants) { return Actor("u1", "Ana", false, std::move(grants)); }

// Works for notices made by fill, whose record ids are decimal numbers; stoull throws on an id
// that does not begin with one.
std::vector<uint64_t> ids_of(const CatchUp& c) {
  std::vector<uint64_t> out;
  for (const auto& n : c.notices) out.push_back(std::stoull(n.record_id));
  return out;
}

// A ring holding notices numbered 1..n, each naming its number as record id.
void fill(News& news, uint64_t n) {
  // Counting from 1 on a fresh log makes the record id equal the sequence number, so the ids read
  // back show exactly which notices were kept.
  for (uint64_t i = 1; i <= n; ++i)
    news.publish(Notice::record_changed(Area::Money, "account", std::to_string(i)));
}

}  // namespace

TEST(News, NumbersFromOneWithinTheRun) {
  News news;
  EXPECT_EQ(news.current_mark(), (Mark{news.run_id(), 0}));
  news.publish(Notice::people_changed());
  EXPECT_EQ(news.current_mark().seq, 1u);
  // Two logs in one process still get different run ids, which is how a mark from one is
  // recognised as foreign by the other.
  EXPECT_NE(News().run_id(), news.run_id());
  EXPECT_EQ(news.run_id().size(), 36u);
}

TEST(News, CatchUpAcrossALostWindow) {
  News news;
  fill(news, 1005);  // keeps 6..1005
  Actor everyone = reader(Grants::all());

  // The oldest mark that can still be served: the reader needs 6 next, and 6 is the oldest notice
  // kept. That gives 1005 - 5 = 1000 notices.
  auto from5 = news.catch_up({news.run_id(), 5}, everyone);
  ASSERT_FALSE(from5.start_over);
  auto ids = ids_of(from5);
  ASSERT_EQ(ids.size(), 1000u);
  EXPECT_EQ(ids.front(), 6u);
  EXPECT_EQ(ids.back(), 1005u);
  EXPECT_EQ(from5.mark, (Mark{news.run_id(), 1005}));

  auto from1000 = news.catch_up({news.run_id(), 1000}, everyone);
  EXPECT_EQ(ids_of(from1000), (std::vector<uint64_t>{1001, 1002, 1003, 1004, 1005}));

  // Each of these gets no notices but does get the current mark, from which the reader can carry
  // on. The largest number is ahead of the log, yet it is not handled like the 2000 below, because
  // the next number needed comes out as 0, below the oldest kept.
  struct Lost {
    Mark mark;
    const char* why;
  } lost[] = {
      {{news.run_id(), 4}, "notice 5 was dropped"},
      {{news.run_id(), 0}, "notices 1..5 were dropped"},
      {{"another-run", 1005}, "a mark of another run"},
      {{news.run_id(), std::numeric_limits<uint64_t>::max()}, "seq + 1 wraps to 0"},
  };
  for (const auto& l : lost) {
    auto c = news.catch_up(l.mark, everyone);
    EXPECT_TRUE(c.start_over) << l.why;
    EXPECT_TRUE(c.notices.empty()) << l.why;
    EXPECT_EQ(c.mark, (Mark{news.run_id(), 1005})) << l.why;
  }

  // A mark ahead of the log in the same run loses nothing, so the list is empty and the returned
  // mark comes back down to 1005.
  auto ahead = news.catch_up({news.run_id(), 2000}, everyone);
  EXPECT_FALSE(ahead.start_over);
  EXPECT_TRUE(ahead.notices.empty());
  EXPECT_EQ(ahead.mark.seq, 1005u);
}

TEST(News, AnEmptyRingStartsOverOnlyForAnotherRun) {
  News news;
  Actor everyone = reader(Grants::all());
  // Without stored notices there is no oldest number to compare with, so the run id alone decides,
  // and even 7 is accepted while the log stands at 0.
  EXPECT_TRUE(news.catch_up({"old-run", 0}, everyone).start_over);
  EXPECT_FALSE(news.catch_up({news.run_id(), 0}, everyone).start_over);
  EXPECT_FALSE(news.catch_up({news.run_id(), 7}, everyone).start_over);
}

TEST(News, RecordNoticesReachOnlyReadersOfTheirArea) {
  News news;
  news.publish(Notice::record_changed(Area::Planning, "budget", "b1"));
  news.publish(Notice::record_busy(Area::Planning, "goal", "g1", "Bo"));
  news.publish(Notice::record_freed(Area::Planning, "goal", "g1"));
  news.publish(Notice::record_changed(Area::Money, "transaction", "*"));
  news.publish(Notice::people_changed());
  news.publish(Notice::maintenance_on("Bo"));
  news.publish(Notice::maintenance_off());

  // Reads the whole log from 0 every time, so the lists differ by grants alone. The record kind is
  // added only to notices that belong to an area.
  auto kinds = [&](const Grants& g) {
    std::vector<std::string> out;
    for (const auto& n : news.catch_up({news.run_id(), 0}, reader(g)).notices)
      out.push_back(n.to_json()["kind"].get<std::string>() + (n.area ? "/" + n.record_kind : ""));
    return out;
  };
  using V = std::vector<std::string>;
  // Notices without an area reach a reader who holds no grants at all.
  EXPECT_EQ(kinds(Grants{}), (V{"people_changed", "maintenance_on", "maintenance_off"}));
  EXPECT_EQ(
      kinds(Grants{{Area::Planning, Access::None}, {Area::Money, Access::Read}}),
      (V{"record_changed/transaction", "people_changed", "maintenance_on", "maintenance_off"}));
  EXPECT_EQ(kinds(Grants{{Area::Planning, Access::Read}}),
            (V{"record_changed/budget", "record_busy/goal", "record_freed/goal", "people_changed",
               "maintenance_on", "maintenance_off"}));
}

TEST(News, CatchUpOperationReplies) {
  // A fixed run id lets the replies be compared as whole strings.
  News news("run-1");
  news.publish(Notice::record_busy(Area::Money, "account", "a1", "Bo"));
  news.publish(Notice::maintenance_on("Bo"));
  Actor everyone = reader(Grants::all());

  // An absent or null mark is a first call: the reply hands out the current mark and no notices,
  // although two are stored. Asking from 0 returns both.
  const char* first = R"({"mark":{"run":"run-1","seq":2},"notices":[],"status":"notices"})";
  EXPECT_EQ(news::catch_up(news, everyone, Json::parse("{}")).dump(), first);
  EXPECT_EQ(news::catch_up(news, everyone, Json::parse(R"({"mark":null})")).dump(), first);
  EXPECT_EQ(
      news::catch_up(news, everyone, Json::parse(R"({"mark":{"run":"run-1","seq":0}})")).dump(),
      R"({"mark":{"run":"run-1","seq":2},"notices":[)"
      R"({"area":"money","holder":"Bo","kind":"record_busy","record_id":"a1","record_kind":"account"},)"
      R"({"closed_by":"Bo","kind":"maintenance_on"}],"status":"notices"})");
  EXPECT_EQ(
      news::catch_up(news, everyone, Json::parse(R"({"mark":{"run":"run-0","seq":2}})")).dump(),
      R"({"mark":{"run":"run-1","seq":2},"status":"start_over"})");

  for (const char* bad : {R"({"mark":{"run":"run-1","seq":-1}})", R"({"mark":{"run":1,"seq":0}})",
                          R"({"mark":{"seq":0}})", R"({"mark":"run-1"})", R"("x")"}) {
    try {
      news::catch_up(news, everyone, Json::parse(bad));
      ADD_FAILURE() << "accepted " << bad;
    } catch (const BoundaryError& e) {
      // Only the start of the message is compared, so the detail after the colon may vary with the
      // malformed part.
      EXPECT_EQ(e.kind(), ErrorKind::Invalid) << bad;
      EXPECT_EQ(e.message().rfind("Those details were not in the expected form: ", 0), 0u) << bad;
    }
  }
}

TEST(News, WaitPastReturnsAtOnceWhenSomethingNewerExists) {
  News news;
  fill(news, 3);
  // The answer is the newest number, 3, not the first one after the mark.
  EXPECT_EQ(news.wait_past(2, 1h).seq, 3u);
  EXPECT_EQ(news.wait_past(0, 0s).seq, 3u);
}

TEST(News, WaitPastTimesOutWithAnUnchangedMark) {
  News news;
  fill(news, 2);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(news.wait_past(2, 30ms), news.current_mark());
  // Only a lower bound is checked, since a busy machine may resume the thread late.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
  EXPECT_EQ(news.wait_past(2, -5s).seq, 2u);  // a negative timeout does not block
}

TEST(News, WaitPastWakesOnAPublishFromAnotherThread) {
  News news;
  auto waiter = std::async(std::launch::async, [&] { return news.wait_past(0, 1h); });
  // Gives the waiter time to block first. If it is slower than this, the wait finds 1 already past
  // 0 and returns at once, so the outcome is the same.
  std::this_thread::sleep_for(20ms);
  news.publish(Notice::people_changed());
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiter.get().seq, 1u);
}

TEST(News, WakeReleasesEveryWaiter) {
  News news;
  fill(news, 1);
  std::atomic<int> started = 0;
  std::vector<std::future<Mark>> waiters;
  for (int i = 0; i < 4; ++i)
    waiters.push_back(std::async(std::launch::async, [&] {
      // The count shows that a thread is running, not that it is blocked yet, hence the short
      // sleep after all four have counted.
      ++started;
      // The largest duration cannot simply be added to the present time without overflowing, so
      // the wait has to cope with it.
      return news.wait_past(1, std::chrono::steady_clock::duration::max());
    }));
  while (started < 4) std::this_thread::yield();
  std::this_thread::sleep_for(20ms);
  news.wake();
  for (auto& w : waiters) {
    ASSERT_EQ(w.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(w.get().seq, 1u);  // nothing new: the mark is unchanged
  }
}

// A waiter reads the wakes, looks at what a wake would announce, then
// waits: a wake that came between the look and the wait ends the wait at
// once, and one from before the look does not.
TEST(News, AWakeSinceTheWakesWereReadEndsTheWait) {
  News news;
  fill(news, 1);
  const uint64_t woken = news.wakes();
  news.wake();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(news.wait_past(1, 1h, woken).seq, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  // The count is read again after the wake, so that wake is already accounted for and the wait
  // runs its full 30 ms.
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(news.wait_past(1, 30ms, news.wakes()).seq, 1u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}
