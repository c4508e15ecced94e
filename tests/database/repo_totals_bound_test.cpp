// The totals guard: the bound the store keeps answers a guarded write
// without a pass over every stored amount, goes stale on any change it cannot
// follow, and never refuses what the exact figure admits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

#include "database/repository/accounts_store.h"
#include "database/repository/record_tables.h"
#include "database/repository/savepoint.h"
#include "database/repository/store_messages.h"
#include "database/repository/totals_bound.h"
#include "database/repository/totals_guard.h"
#include "database/repository/transactions_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::TransactionType;
using namespace repository;
using namespace testing;

const std::string k7e28 = "70000000000000000000000000000";

// Counts the full passes over the transactions' amounts on a connection.
struct PassCounter {
  explicit PassCounter(Connection& c) : connection(c) {
    sqlite3_trace_v2(c.raw(), SQLITE_TRACE_STMT, &PassCounter::seen, this);
  }
  ~PassCounter() { sqlite3_trace_v2(connection.raw(), 0, nullptr, nullptr); }
  static int seen(unsigned, void* self, void*, void* sql) {
    const std::string text = static_cast<const char*>(sql);
    if (text.find("vk_amount_magnitudes(?1, amount") != std::string::npos)
      ++static_cast<PassCounter*>(self)->passes;
    return 0;
  }
  Connection& connection;
  int passes = 0;
};

// A create as the money operations make it: inside its savepoint, the
// totals checked after the insert.
void guarded_create(Connection& c, const models::Transaction& t) {
  Savepoint unit(c, "create_transaction");
  create_transaction(c, t);
  require_readable_totals(c);
  unit.release();
}

class TotalsBound : public StoreTest {};

TEST_F(TotalsBound, GuardedWritesRaiseTheKeptBoundAndAnyOtherChangeMakesItStale) {
  with([](Connection& c) {
    create_account(c, account("chk", "Checking", "10"));
    PassCounter counter(c);
    struct Step {
      const char* name;
      std::function<void()> before;  // what happens between two guarded writes
      int passes;                    // of the next guarded write
    };
    int n = 0;
    const Step steps[] = {
        {"the first write after opening", [] {}, 1},
        {"the next one", [] {}, 0},
        {"after a write stamp", [&] { stamp_row(c, RecordTable::Transactions, "t1", "u", false); },
         0},
        {"after a transaction is deleted", [&] { delete_transaction_with_pair(c, "t2"); }, 0},
        {"after plain SQL", [&] { c.execute_batch("UPDATE transactions SET amount = '5'"); }, 1},
        {"after a unit taken back",
         [&] {
           Savepoint unit(c, "taken_back");
           create_transaction(c, txn("gone", "chk", TransactionType::Income, "1"));
         },
         1},
        {"and once more", [] {}, 0},
    };
    for (const auto& s : steps) {
      SCOPED_TRACE(s.name);
      s.before();
      const int before = counter.passes;
      guarded_create(c, txn("t" + std::to_string(++n), "chk", TransactionType::Income, "2.50"));
      EXPECT_EQ(counter.passes - before, s.passes);
    }
  });
}

TEST_F(TotalsBound, AStaleOrLooseBoundFallsBackToTheExactFigureBeforeRefusing) {
  with([](Connection& c) {
    create_account(c, account("a", "A", "0"));
    guarded_create(c, txn("big", "a", TransactionType::Expense, k7e28));
    // Lowered from 7e28 to 1: the kept bound still counts both.
    Savepoint lower(c, "lower");
    auto t = txn("big", "a", TransactionType::Expense, "1");
    update_transaction(c, t);
    require_readable_totals(c);
    lower.release();
    // The bound says 1.4e29, the exact figure 7e28 + 1: admitted.
    EXPECT_NO_THROW(guarded_create(c, txn("second", "a", TransactionType::Expense, k7e28)));
    // A third would put the exact figure past the range too.
    try {
      guarded_create(c, txn("third", "a", TransactionType::Expense, k7e28));
      ADD_FAILURE() << "admitted";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.detail(), messages::kTotalsWouldLeaveRange);
    }
    // Stored beside the store's back, then a small write: the stale bound
    // is not trusted.
    c.execute_batch("UPDATE transactions SET amount = '" + k7e28 + "' WHERE id = 'big'");
    EXPECT_THROW(guarded_create(c, txn("small", "a", TransactionType::Expense, "1")),
                 DatabaseError);
  });
}

TEST(MagnitudeBoundTest, AnAmountCountsItsIntegerPartAndTwoForAnyDecimals) {
  struct Case {
    const char* first;
    const char* second;
    bool fits;  // the two together
  } cases[] = {
      // Integers count exactly: up to the largest amount.
      {"79228162514264337593543950334", "1", true},
      {"79228162514264337593543950335", "1", false},
      {"79228162514264337593543950334", "-1", true},
      {"79228162514264337593543950334", "0.000", true},
      // Decimals count two, whatever the scale.
      {"79228162514264337593543950333", "0.000000000000000001", true},
      {"79228162514264337593543950334", "0.5", false},
      {"-79228162514264337593543950332.50", "1", true},
      {"-79228162514264337593543950333.5", "1", false},
      {"79228162514264337593543950335", "abc", true},  // unreadable text counts 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " + " + c.second);
    MagnitudeBound b;
    b.add(std::string_view(c.first));
    EXPECT_TRUE(b.fits());
    MagnitudeBound as_text = b;
    as_text.add(std::string_view(c.second));
    EXPECT_EQ(as_text.fits(), c.fits);
    // A parsed amount counts as its stored text does.
    if (auto d = models::Decimal::parse(c.second)) {
      MagnitudeBound parsed = b;
      parsed.add(*d);
      EXPECT_EQ(parsed.fits(), c.fits);
    }
  }
}

}  // namespace
}  // namespace vk::database
