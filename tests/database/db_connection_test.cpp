/*
 * Exercises how one Database shares its connection. Work is handed to with_connection, which holds
 * a lock while the work runs and then returns its result or lets its exception out. The tests
 * check that threads take turns, that a failure leaves the connection usable, and that asking for
 * the lock again from inside the work throws. The checkpoint call takes the same lock, and it must
 * also cope with another connection holding the file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "database/database.h"
#include "db_support.h"

namespace vk::database {
namespace {

using testing::scalar;
using testing::TempDir;

TEST(WithConnection, HoldsTheLockForTheWholeOfEachPieceOfWork) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  db.with_connection([](Connection& c) { c.execute_batch("CREATE TABLE n (v INTEGER);"); });

  // `inside` counts the threads at work at this moment and `most` keeps the highest count seen;
  // anything above 1 means two pieces of work overlapped.
  std::atomic<int> inside{0}, most{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        db.with_connection([&](Connection& c) {
          const int now = ++inside;
          most = std::max(most.load(), now);
          // Read, then write what was read plus one: interleaving loses counts.
          const int64_t v = std::stoll(scalar(c, "SELECT COUNT(*) FROM n"));
          // Giving up the processor between the read and the write makes an interleaving far more
          // likely to show if the lock fails.
          std::this_thread::yield();
          c.prepare("INSERT INTO n (v) VALUES (?1)").bind(1, v + 1).run();
          --inside;
        });
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(most.load(), 1);
  db.with_connection([](Connection& c) {
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM n"), "200");
    // Four threads with 50 rounds each write 1 to 200. Two that read the same count would write
    // the same value and leave fewer than 200 distinct ones.
    EXPECT_EQ(scalar(c, "SELECT COUNT(DISTINCT v) FROM n"), "200");
  });
}

TEST(WithConnection, ReturnsTheResultAndLetsFailuresThroughWithoutBlockingLaterWork) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  EXPECT_EQ(db.with_connection([](Connection&) { return std::string("result"); }), "result");

  EXPECT_THROW(db.with_connection([](Connection&) -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_THROW(db.with_connection([](Connection& c) { c.execute_batch("NOT SQL"); }),
               DatabaseError);
  // Runs after both an ordinary exception and an SQL error, so it would hang or fail if either had
  // left the lock held.
  EXPECT_EQ(db.with_connection([](Connection& c) { return scalar(c, "SELECT 2"); }), "2");
}

TEST(WithConnection, TakingTheLockAgainFromInsideWorkFailsLoudly) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  db.with_connection([&](Connection&) {
    // The same thread already holds the lock, so waiting for it would never end; a logic_error is
    // raised instead.
    EXPECT_THROW(db.with_connection([](Connection&) {}), std::logic_error);
    EXPECT_THROW(db.checkpoint(), std::logic_error);
  });
  // Nothing was left held.
  db.checkpoint();
  EXPECT_EQ(db.with_connection([](Connection& c) { return scalar(c, "SELECT 3"); }), "3");
}

TEST(Checkpoint, ReturnsQuietlyWhileAnotherConnectionHoldsTheFile) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  Database db(path);
  db.with_connection(
      [](Connection& c) { c.execute_batch("CREATE TABLE t (v); INSERT INTO t VALUES (1);"); });
  Connection other = Connection::open(path);
  // The exclusive transaction keeps the file locked, so the checkpoint below cannot do its work.
  // It has to return without throwing.
  other.execute_batch("BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);");
  db.checkpoint();
  other.execute_batch("ROLLBACK;");
  db.checkpoint();
}

}  // namespace
}  // namespace vk::database
