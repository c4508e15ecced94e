// The store's bulk path for large writes into transactions: when it drops
// and rebuilds the indexes, that it leaves what the row-by-row path leaves,
// and that a refused row or a crash part way leaves table and indexes as
// they were.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <limits>

#include "database/repository/accounts_store.h"
#include "database/repository/bulk_write.h"
#include "database/repository/category_assignment.h"
#include "database/repository/transactions_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::TransactionType;
using namespace repository;
using namespace testing;

constexpr BulkRule kAlwaysBulk{0.0, 0.0, 1};
constexpr BulkRule kNeverBulk{1e300, 1e300, std::numeric_limits<size_t>::max()};

// Sets a rule for the scope, the shipped one after.
struct RuleScope {
  explicit RuleScope(BulkRule rule) { set_bulk_rule(rule); }
  ~RuleScope() { set_bulk_rule({}); }
};

// Every row of the table with every column, in rowid order.
std::vector<std::string> rows_of(Connection& c) {
  return column(c,
                "SELECT rowid || '|' || quote(id) || quote(account_id) || quote(transaction_type) "
                "|| quote(amount) || quote(date) || quote(description) || quote(category_id) || "
                "quote(payee) || quote(notes) || quote(status) || quote(is_split) || "
                "quote(parent_transaction_id) || quote(recurring_id) || "
                "quote(transfer_account_id) || quote(imported_id) || quote(created_at) || "
                "quote(updated_at) || quote(transfer_pair_id) || quote(row_version) || "
                "quote(created_by) || quote(updated_by) FROM transactions ORDER BY rowid");
}

// The schema as a reader sees it: every object with its definition, by name.
std::vector<std::string> schema_of(Connection& c) {
  return column(c,
                "SELECT type || '|' || name || '|' || tbl_name || '|' || IFNULL(sql, '') "
                "FROM sqlite_master ORDER BY name");
}

// The schema as the file holds it, place and root page included: equal only
// when nothing was dropped or made again.
std::vector<std::string> schema_in_file(Connection& c) {
  return column(c,
                "SELECT rowid || '|' || name || '|' || rootpage FROM sqlite_master ORDER BY rowid");
}

std::string integrity(Connection& c) { return scalar(c, "PRAGMA integrity_check"); }

int64_t cache_size(Connection& c) { return std::stoll(scalar(c, "PRAGMA cache_size")); }

// 120 stored transactions over two accounts, some with import keys,
// categories and transfer pairs, so every index holds entries.
void fill(Connection& c) {
  create_account(c, account("a", "Checking"));
  create_account(c, account("b", "Savings"));
  for (int i = 0; i < 120; ++i)
    create_transaction(c, [&] {
      auto t =
          txn("old-" + std::to_string(i), i % 3 ? "a" : "b",
              i % 4 ? TransactionType::Expense : TransactionType::Income, std::to_string(i) + ".50",
              "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10));
      if (i % 2) t.imported_id = "key-" + std::to_string(i);
      if (i % 5 == 0) t.category_id = "cat_expense_groceries";
      if (i % 7 == 0) t.transfer_pair_id = "pair-" + std::to_string(i / 7);
      return t;
    }());
}

// The rows of one large write: new transactions, some with keys and
// categories, dated out of order.
std::vector<models::Transaction> new_rows(int n) {
  std::vector<models::Transaction> out;
  for (int i = 0; i < n; ++i) {
    auto t = txn("new-" + std::to_string(i), i % 2 ? "a" : "b", TransactionType::Expense,
                 "-" + std::to_string(i % 97) + ".25",
                 "2023-1" + std::to_string(i % 3) + "-0" + std::to_string(1 + (i * 7) % 9),
                 "Shop " + std::to_string(i));
    if (i % 3) t.imported_id = "new-key-" + std::to_string(i);
    if (i % 4 == 0) t.category_id = "cat_expense_coffee";
    out.push_back(t);
  }
  return out;
}

class BulkWrites : public StoreTest {
 protected:
  BulkWrites() {
    with([](Connection& c) { fill(c); });
  }
};

TEST_F(BulkWrites, IndexesAreRebuiltOnlyForALargeShareOfTheTable) {
  const RuleScope rule(BulkRule{0.25, 0.25, 10});
  const std::vector<std::string> all = {
      "idx_transactions_account", "idx_transactions_balance",     "idx_transactions_category",
      "idx_transactions_date",    "idx_transactions_imported_id", "idx_transactions_transfer_pair"};
  struct Case {
    size_t rows;
    const char* column;
    std::vector<std::string> dropped;
  };
  const Case cases[] = {
      {9, "", {}},    // under the fewest rows
      {29, "", {}},   // under a quarter of the 120 stored
      {30, "", all},  // a quarter: every index
      {30, "category_id", {"idx_transactions_category"}},
      {500, "account_id", {"idx_transactions_account", "idx_transactions_balance"}},
      {500, "notes", {}},  // no index over it
  };
  with([&](Connection& c) {
    const auto schema = schema_of(c);
    const int64_t usual_cache = cache_size(c);
    for (const Case& k : cases) {
      BulkWrite unit(c, "bulk_case");
      // The cache is raised for the unit, to 64 MiB at least.
      EXPECT_LE(cache_size(c), -64 * 1024);
      unit.expect_rows(k.rows, k.column);
      EXPECT_EQ(unit.rebuilding(), !k.dropped.empty()) << k.rows << " " << k.column;
      std::vector<std::string> present = column(
          c,
          "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'transactions' "
          "AND sql IS NOT NULL ORDER BY name");
      std::vector<std::string> expected;
      for (const auto& name : all)
        if (std::find(k.dropped.begin(), k.dropped.end(), name) == k.dropped.end())
          expected.push_back(name);
      EXPECT_EQ(present, expected) << k.rows << " " << k.column;
      unit.commit();
      EXPECT_EQ(schema_of(c), schema) << k.rows << " " << k.column;
      EXPECT_EQ(cache_size(c), usual_cache);
    }
    EXPECT_EQ(integrity(c), "ok");
  });
}

// The same inserts and category writes into two copies of one budget, one
// taking the bulk path, one row by row.
TEST(BulkWritesCompared, BulkAndRowByRowLeaveTheSameRowsAndIndexes) {
  const FixedClock clock(kNow);
  struct Outcome {
    std::vector<std::string> rows, schema;
    std::string integrity;
    std::vector<bool> written;
  };
  auto run = [](BulkRule rule) {
    const RuleScope scope(rule);
    TempDir dir;
    Database db(dir / "vornkettle.db");
    return db.with_connection([](Connection& c) {
      fill(c);
      {
        BulkWrite unit(c, "bulk_insert");
        const auto rows = new_rows(200);
        unit.expect_rows(rows.size());
        for (const auto& t : rows) create_transaction(c, t);
        unit.commit();
      }
      // Categories for every other row, one of them a category that does
      // not exist (refused by its foreign key, so not written).
      std::vector<std::string> ids = column(c, "SELECT id FROM transactions WHERE rowid % 2 = 0");
      std::vector<CategoryAssignment> assignments;
      for (size_t i = 0; i < ids.size(); ++i)
        assignments.push_back({ids[i], i == 40 ? "no-such-category" : "cat_expense_dining"});
      Outcome o{{}, {}, {}, write_transaction_categories(c, assignments)};
      o.rows = rows_of(c);
      o.schema = schema_of(c);
      o.integrity = integrity(c);
      return o;
    });
  };
  const Outcome bulk = run(kAlwaysBulk);
  const Outcome single = run(kNeverBulk);
  EXPECT_EQ(bulk.rows, single.rows);
  EXPECT_EQ(bulk.schema, single.schema);
  EXPECT_EQ(bulk.written, single.written);
  EXPECT_FALSE(bulk.written[40]);
  EXPECT_EQ(bulk.integrity, "ok");
  EXPECT_EQ(single.integrity, "ok");
  EXPECT_EQ(bulk.rows.size(), 320u);
}

TEST_F(BulkWrites, ARefusedRowPartWayLeavesTableAndIndexesAsTheyWere) {
  const RuleScope rule(kAlwaysBulk);
  with([](Connection& c) {
    const auto rows = rows_of(c);
    const auto file = schema_in_file(c);
    const int64_t usual_cache = cache_size(c);
    auto batch = new_rows(200);
    batch[150].account_id = "no-such-account";  // the foreign key refuses it
    try {
      BulkWrite unit(c, "bulk_insert");
      unit.expect_rows(batch.size());
      ASSERT_TRUE(unit.rebuilding());
      for (const auto& t : batch) create_transaction(c, t);
      unit.commit();
      FAIL() << "the refused row was stored";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("FOREIGN KEY"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rows_of(c), rows);
    EXPECT_EQ(schema_in_file(c), file);
    EXPECT_EQ(integrity(c), "ok");
    EXPECT_EQ(cache_size(c), usual_cache);
    EXPECT_NE(sqlite3_get_autocommit(c.raw()), 0);
  });
}

TEST(BulkWritesCrash, ACrashPartWayLeavesTheFileWithItsIndexes) {
  TempDir dir;
  const auto path = dir / "vornkettle.db";
  std::vector<std::string> rows, file;
  {
    Database db(path);
    db.with_connection([&](Connection& c) {
      fill(c);
      rows = rows_of(c);
      file = schema_in_file(c);
    });
  }
  // The process dies with the indexes dropped and rows written, nothing
  // committed (the cache is kept small so changed pages reach the log).
  EXPECT_EXIT(
      {
        set_bulk_rule(kAlwaysBulk);
        Connection c = Connection::open(path);
        c.execute_batch("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
        BulkWrite unit(c, "bulk_insert");
        c.execute_batch("PRAGMA cache_size = 10");
        unit.drop_indexes();
        for (const auto& t : new_rows(3000)) create_transaction(c, t);
        std::_Exit(unit.rebuilding() ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  Connection c = Connection::open(path);
  EXPECT_EQ(rows_of(c), rows);
  EXPECT_EQ(schema_in_file(c), file);
  EXPECT_EQ(integrity(c), "ok");
}

}  // namespace
}  // namespace vk::database
