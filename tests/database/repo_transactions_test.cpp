#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/repository/accounts_store.h"
#include "database/repository/transactions_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::TransactionStatus;
using models::TransactionType;
using namespace repository;
using namespace testing;

constexpr auto kOut = TransactionType::Expense;
constexpr auto kMove = TransactionType::Transfer;

class Transactions : public StoreTest {
 protected:
  Transactions() {
    with([](Connection& c) {
      create_account(c, account("a", "Checking"));
      create_account(c, account("b", "Savings"));
    });
  }
  std::vector<std::string> ids() { return col("SELECT id FROM transactions ORDER BY id"); }
};

TEST_F(Transactions, StoredAsGivenAndReadBack) {
  auto t = txn("t1", "a", kOut, "12.50", "2024-03-05", "Café ☕");
  t.category_id = "cat_expense_coffee";
  t.payee = "Corner Coffee";
  t.notes = "with Sam";
  t.status = TransactionStatus::Reconciled;
  t.recurring_id = "no-such-item";  // not a reference
  t.transfer_account_id = "b";
  t.transfer_pair_id = "pair";
  t.imported_id = "ofx-1";
  t.created_at = stamp("2024-03-05T10:00:00.123+00:00");
  t.updated_at = stamp("2024-03-06T10:00:00+00:00");
  t.row_version = 7;
  with([&](Connection& c) {
    create_transaction(c, t);
    auto back = get_transaction(c, "t1");
    EXPECT_EQ(models::encode(back), models::encode([&] {
                auto expected = t;
                expected.row_version = 1;
                return expected;
              }()));
    EXPECT_EQ(scalar(c,
                     "SELECT amount || ' ' || (created_by IS NULL) || (updated_by IS NULL) "
                     "FROM transactions"),
              "12.50 11");
    EXPECT_STREQ(error_of([&] { get_transaction(c, "nope"); }).what(), "Record not found");
  });
}

TEST_F(Transactions, StoredValuesAreReadLeniently) {
  struct Case {
    const char* set;  // SQL assignments on the stored row
    std::function<std::string(const models::Transaction&)> field;
    const char* expected;
  };
  auto status = [](const models::Transaction& t) { return std::string(models::to_str(t.status)); };
  auto split = [](const models::Transaction& t) { return std::string(t.is_split ? "1" : "0"); };
  auto created = [](const models::Transaction& t) { return t.created_at.to_stored_string(); };
  auto type = [](const models::Transaction& t) {
    return std::string(models::to_str(t.transaction_type));
  };
  auto amount = [](const models::Transaction& t) { return t.amount.to_string(); };
  auto date = [](const models::Transaction& t) { return t.date.to_string(); };
  const std::vector<Case> cases = {
      {"status = 'Cleared'", status, "pending"},
      {"status = NULL", status, "cleared"},
      {"status = 'void'", status, "void"},
      {"is_split = 2", split, "0"},
      {"is_split = 1", split, "1"},
      {"is_split = 'yes'", split, "0"},
      {"is_split = NULL", split, "0"},
      {"created_at = 'yesterday'", created, kNow},
      {"created_at = NULL", created, kNow},
      {"created_at = '2024-03-01T10:00:00+02:00'", created, "2024-03-01T08:00:00+00:00"},
      {"transaction_type = 'Income'", type, "expense"},
      {"amount = '12.5x'", amount, "0"},
      {"date = '2024-13-01'", date, "2024-06-30"},
  };
  // A copy without the schema's NOT NULL constraints stands in for rows
  // written by other programs (a temporary table shadows the main one).
  sql("CREATE TEMP TABLE transactions AS SELECT * FROM main.transactions WHERE 0");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.set);
    with([&](Connection& c) {
      c.execute_batch("DELETE FROM temp.transactions");
      create_transaction(c, txn("t", "a", kOut, "1"));
      // The copy has no column defaults either.
      c.execute_batch("UPDATE temp.transactions SET row_version = 1");
      c.execute_batch(std::string("UPDATE temp.transactions SET ") + k.set);
      EXPECT_EQ(k.field(get_transaction(c, "t")), k.expected) << k.set;
    });
  }
  // Required columns of another kind fail the row.
  for (const char* set : {"row_version = NULL", "description = NULL", "payee = X'41'",
                          "created_at = X'41'", "status = X'41'", "account_id = NULL"}) {
    with([&](Connection& c) {
      c.execute_batch("DELETE FROM temp.transactions");
      create_transaction(c, txn("t", "a", kOut, "1"));
      c.execute_batch("UPDATE temp.transactions SET row_version = 1");
      c.execute_batch(std::string("UPDATE temp.transactions SET ") + set);
      EXPECT_STREQ(error_of([&] { get_transaction(c, "t"); }).what(), "Record not found") << set;
    });
  }
}

TEST_F(Transactions, ForeignKeysRefuseUnknownRowsAndStoreNothing) {
  with([&](Connection& c) {
    auto orphan = txn("t", "nobody", kOut, "1");
    auto e = error_of([&] { create_transaction(c, orphan); });
    EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite);
    EXPECT_EQ(std::string(e.what()), "SQLite error: FOREIGN KEY constraint failed");
  });
  EXPECT_TRUE(ids().empty());
}

TEST_F(Transactions, UpdateRewritesTheEditableColumnsOnly) {
  auto t = txn("t", "a", kOut, "1");
  t.transfer_pair_id = "p";
  t.imported_id = "key";
  with([&](Connection& c) {
    create_transaction(c, t);
    clock_.set("2024-07-02T09:30:00+00:00");
    auto changed = t;
    changed.account_id = "b";
    changed.amount = dec("9.90");
    changed.description = "Changed";
    changed.is_split = true;
    changed.transfer_pair_id = "other";
    changed.imported_id.reset();
    changed.recurring_id = "r";
    changed.parent_transaction_id = "t";
    update_transaction(c, changed);
    auto back = get_transaction(c, "t");
    EXPECT_EQ(back.account_id, "b");
    EXPECT_EQ(back.amount.to_string(), "9.90");
    EXPECT_TRUE(back.is_split);
    EXPECT_EQ(back.transfer_pair_id, "p");
    EXPECT_EQ(back.imported_id, "key");
    EXPECT_EQ(back.recurring_id, std::nullopt);
    EXPECT_EQ(back.parent_transaction_id, std::nullopt);
    EXPECT_EQ(back.created_at, t.created_at);
    EXPECT_EQ(back.updated_at.to_stored_string(), "2024-07-02T09:30:00+00:00");
    EXPECT_EQ(back.row_version, 2);

    auto ghost = txn("ghost", "a", kOut, "1");
    update_transaction(c, ghost);
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM transactions"), "1");
  });
}

TEST_F(Transactions, DuplicateCheckByImportKey) {
  with([](Connection& c) {
    auto t = txn("t", "a", kOut, "1");
    t.imported_id = "ofx-77";
    create_transaction(c, t);
    create_transaction(c, txn("u", "a", kOut, "1"));  // no key
    EXPECT_TRUE(check_duplicate_transaction(c, "ofx-77"));
    EXPECT_FALSE(check_duplicate_transaction(c, "ofx-78"));
    EXPECT_FALSE(check_duplicate_transaction(c, ""));
  });
}

class PairDelete : public Transactions {
 protected:
  PairDelete() {
    with([](Connection& c) {
      auto out = txn("out", "a", kMove, "75", "2024-06-02", "Transfer to Savings");
      auto in = txn("in", "b", kMove, "75", "2024-06-02", "Transfer from Checking");
      out.transfer_pair_id = in.transfer_pair_id = "pair-1";
      create_transaction(c, out);
      create_transaction(c, in);
      create_transaction(c, txn("solo", "a", kOut, "5"));
      auto parent = txn("parent", "a", kOut, "100");
      parent.is_split = true;
      create_transaction(c, parent);
      for (const char* id : {"part1", "part2"}) {
        auto part = txn(id, "a", kOut, "50");
        part.parent_transaction_id = "parent";
        create_transaction(c, part);
      }
    });
  }
  const std::vector<std::string> rest_ = {"parent", "part1", "part2", "solo"};
};

TEST_F(PairDelete, EitherHalfTakesTheOtherWithIt) {
  for (const char* half : {"out", "in"}) {
    with([&](Connection& c) { delete_transaction_with_pair(c, half); });
    EXPECT_EQ(ids(), rest_) << half;
    // Put the pair back for the other half.
    with([](Connection& c) {
      auto out = txn("out", "a", kMove, "75", "2024-06-02", "Transfer to Savings");
      auto in = txn("in", "b", kMove, "75", "2024-06-02", "Transfer from Checking");
      out.transfer_pair_id = in.transfer_pair_id = "pair-1";
      create_transaction(c, out);
      create_transaction(c, in);
    });
  }
}

TEST_F(PairDelete, WithoutAPairOnlyTheRowGoes) {
  with([](Connection& c) {
    delete_transaction_with_pair(c, "solo");
    delete_transaction_with_pair(c, "part1");
    delete_transaction_with_pair(c, "never-stored");
  });
  EXPECT_EQ(ids(), (std::vector<std::string>{"in", "out", "parent", "part2"}));
  EXPECT_EQ(one("SELECT is_split FROM transactions WHERE id = 'parent'"), "1");
}

TEST_F(PairDelete, ASplitParentWithPartsFailsAndRemovesNothing) {
  with([](Connection& c) {
    auto e = error_of([&] { delete_transaction_with_pair(c, "parent"); });
    EXPECT_EQ(std::string(e.what()), "SQLite error: FOREIGN KEY constraint failed");
    // The savepoint is gone: later writes commit as usual.
    EXPECT_NE(sqlite3_get_autocommit(c.raw()), 0);
    create_transaction(c, txn("later", "a", kOut, "1"));
  });
  EXPECT_EQ(ids(),
            (std::vector<std::string>{"in", "later", "out", "parent", "part1", "part2", "solo"}));
}

TEST_F(PairDelete, AFailingDeleteOfTheOtherHalfKeepsBothHalves) {
  // The second delete (the other half) fails: the first is undone too.
  sql("CREATE TRIGGER no_in BEFORE DELETE ON transactions WHEN OLD.id = 'in' "
      "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  with([](Connection& c) {
    EXPECT_EQ(std::string(error_of([&] { delete_transaction_with_pair(c, "out"); }).what()),
              "SQLite error: kept");
    EXPECT_NE(sqlite3_get_autocommit(c.raw()), 0);
  });
  EXPECT_EQ(ids(), (std::vector<std::string>{"in", "out", "parent", "part1", "part2", "solo"}));
}

TEST_F(PairDelete, AnUnreadablePairIdIsAnErrorBeforeAnythingIsDeleted) {
  // Taking it for "no pair" would delete one half and leave the other
  // moving its account's balance.
  sql("UPDATE transactions SET transfer_pair_id = X'70' WHERE id IN ('out', 'in')");
  with([](Connection& c) {
    EXPECT_EQ(error_of([&] { delete_transaction_with_pair(c, "out"); }).kind(),
              DatabaseError::Kind::Sqlite);
  });
  EXPECT_EQ(ids(), (std::vector<std::string>{"in", "out", "parent", "part1", "part2", "solo"}));
}

}  // namespace
}  // namespace vk::database
