/*
 * Checks how recurring items are stored, read back, updated and switched off, and how cancelling
 * one leaves a record of the yearly saving. The first fixture stores the account that the items'
 * foreign key needs, and the second builds on it by storing one active item to cancel. Tests write
 * through the store functions and compare what comes back, going to plain SQL for raw columns or
 * for values the store would not write itself. The clock is fixed, so stamps are predictable, and
 * moving it between calls shows which call stamped a row.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "database/repository/accounts_store.h"
#include "database/repository/cancelled_subscriptions_store.h"
#include "database/repository/recurring_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::CancelledSubscription;
using models::RecurrenceFrequency;
using models::RecurringTransaction;
using models::TransactionType;
using namespace repository;
using namespace testing;

// The id given by create is replaced so that tests can name the row; the account is the one the
// fixture stores.
RecurringTransaction item(const std::string& id, const std::string& next,
                          const std::string& amount = "9.99") {
  auto r = RecurringTransaction::create("acct", TransactionType::Expense, dec(amount), "Streaming",
                                        RecurrenceFrequency::Monthly, day(next));
  r.id = id;
  return r;
}

class Recurring : public StoreTest {
 protected:
  Recurring() {
    with([](Connection& c) { create_account(c, account("acct", "Checking")); });
  }
};

TEST_F(Recurring, StoredAsBuiltAndListedByNextDueDate) {
  with([](Connection& c) {
    auto plain = item("plain", "2025-01-10");
    auto bare = item("bare", "2025-01-05");
    bare.reminder_days.reset();
    bare.category_id = "cat_expense_streaming";
    bare.day_of_month = 5;
    create_recurring(c, plain);
    create_recurring(c, bare);
    // IFNULL keeps the text readable, since in SQL joining NULL to a string gives NULL for the
    // whole row. The last figure is 1 when the next occurrence equals the start date.
    EXPECT_EQ(column(c,
                     "SELECT id || ' ' || IFNULL(reminder_days, 'NULL') || ' ' || is_active || "
                     "' ' || row_version || ' ' || (next_occurrence = start_date) FROM "
                     "recurring_transactions ORDER BY id"),
              (std::vector<std::string>{"bare NULL 1 1 1", "plain 3 1 1 1"}));

    auto listed = get_all_recurring(c);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "bare");
    EXPECT_EQ(listed[0].reminder_days, std::nullopt);
    EXPECT_EQ(listed[0].day_of_month, 5);
    EXPECT_EQ(models::encode(get_recurring_by_id(c, "plain")), models::encode(plain));
    EXPECT_STREQ(error_of([&] { get_recurring_by_id(c, "never"); }).what(), "Record not found");
  });
}

TEST_F(Recurring, ARestoredItemKeepsItsStateButStartsAtVersionOne) {
  with([](Connection& c) {
    auto old = item("old", "2024-03-01");
    old.next_occurrence = day("2024-09-01");
    old.is_active = false;
    old.created_at = stamp("2023-01-01T00:00:00+00:00");
    old.updated_at = stamp("2023-02-01T00:00:00+00:00");
    old.row_version = 9;
    create_recurring(c, old);
    auto back = get_recurring_by_id(c, "old");
    // The version is the one field expected to change: 9 goes in, 1 comes back, while the dates,
    // stamps and inactive state are kept.
    old.row_version = 1;
    EXPECT_EQ(models::encode(back), models::encode(old));
  });
}

TEST_F(Recurring, UpdateAndDeactivate) {
  with([&](Connection& c) {
    create_recurring(c, item("r", "2025-01-10"));
    clock_.set("2024-07-01T00:00:00+00:00");
    auto r = get_recurring_by_id(c, "r");
    r.amount = dec("12.99");
    // The caller's stamp is ignored: the row gets the clock's time, moved on beforehand so that it
    // differs from the time of creation.
    r.updated_at = stamp("2000-01-01T00:00:00+00:00");
    update_recurring(c, r);
    r = get_recurring_by_id(c, "r");
    EXPECT_EQ(r.amount.to_string(), "12.99");
    EXPECT_EQ(r.row_version, 2);
    EXPECT_EQ(r.updated_at.to_stored_string(), "2024-07-01T00:00:00+00:00");

    deactivate_recurring(c, "r");
    EXPECT_TRUE(get_all_recurring(c).empty());
    r = get_recurring_by_id(c, "r");
    EXPECT_FALSE(r.is_active);
    EXPECT_EQ(r.row_version, 3);

    // Writes to an unknown id pass without an error and add no row, so the count stays at 1.
    update_recurring(c, item("ghost", "2025-01-01"));
    deactivate_recurring(c, "ghost");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM recurring_transactions"), "1");
  });
}

// Each case spoils one column with plain SQL and reads the row back. Unknown words fall back to a
// default (case matters, so 'Income' reads as expense), a malformed end date becomes the clock's
// day, 2024-06-30, and a bad amount becomes 0. A day of month that is not a number, or a reminder
// of 2 to the power 32, makes the row unreadable.
TEST_F(Recurring, StoredValuesAreReadLeniently) {
  struct Case {
    const char* set;
    std::function<std::string(const RecurringTransaction&)> field;
    const char* expected;  // "<unreadable>" when the row cannot be read
  };
  auto type = [](const RecurringTransaction& r) {
    return std::string(models::to_str(r.transaction_type));
  };
  auto freq = [](const RecurringTransaction& r) {
    return std::string(models::to_str(r.frequency));
  };
  auto end = [](const RecurringTransaction& r) {
    return r.end_date ? r.end_date->to_string() : "none";
  };
  auto autopost = [](const RecurringTransaction& r) {
    return std::string(r.auto_post ? "1" : "0");
  };
  auto amount = [](const RecurringTransaction& r) { return r.amount.to_string(); };
  const std::vector<Case> cases = {
      {"transaction_type = 'Income'", type, "expense"},
      {"transaction_type = 'transfer'", type, "transfer"},
      {"frequency = 'Weekly'", freq, "monthly"},
      {"frequency = 'fortnightly'", freq, "monthly"},
      {"end_date = '31/12/2024'", end, "2024-06-30"},
      {"end_date = NULL", end, "none"},
      {"auto_post = 2", autopost, "0"},
      {"amount = 'abc'", amount, "0"},
      {"day_of_month = '15th'", amount, "<unreadable>"},
      {"reminder_days = 4294967296", amount, "<unreadable>"},
  };
  for (const auto& k : cases) {
    with([&](Connection& c) {
      // The cases share one id, so the previous row has to go first.
      c.execute_batch("DELETE FROM recurring_transactions");
      create_recurring(c, item("r", "2025-01-10"));
      c.execute_batch(std::string("UPDATE recurring_transactions SET ") + k.set);
      std::string got;
      try {
        got = k.field(get_recurring_by_id(c, "r"));
      } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Record not found");
        got = "<unreadable>";
      }
      EXPECT_EQ(got, k.expected) << k.set;
      // An unreadable row is left out of the list without an error, while asking for it by id
      // reports it as not found.
      EXPECT_EQ(get_all_recurring(c).size(), got == "<unreadable>" ? 0u : 1u) << k.set;
    });
  }
}

TEST_F(Recurring, ForeignKeysRefuseUnknownAccountsAndCategories) {
  with([](Connection& c) {
    auto no_account = item("a", "2025-01-01");
    no_account.account_id = "nobody";
    auto empty_category = item("b", "2025-01-01");
    // An empty category is not taken as none: it reaches the foreign key as a value, matches no
    // category and is refused.
    empty_category.category_id = "";
    for (const auto& bad : {no_account, empty_category})
      EXPECT_EQ(error_of([&] { create_recurring(c, bad); }).kind(), DatabaseError::Kind::Sqlite);
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM recurring_transactions"), "0");
  });
}

class Cancelling : public Recurring {
 protected:
  Cancelling() {
    with([](Connection& c) { create_recurring(c, item("r", "2025-01-10")); });
  }
  // Gives the active flag and the number of cancellation records: "1 0" before cancelling, "0 1"
  // after.
  std::string state() {
    return one(
        "SELECT is_active || ' ' || (SELECT COUNT(*) FROM cancelled_subscriptions) FROM "
        "recurring_transactions WHERE id = 'r'");
  }
};

TEST_F(Cancelling, RecordsTheSavingAndDeactivatesTogether) {
  const auto record = with([](Connection& c) { return cancel_recurring(c, "r", "Too pricey"); });
  EXPECT_EQ(record.recurring_id, "r");
  // Twelve monthly payments: 12 x 9.99 = 119.88.
  EXPECT_EQ(record.estimated_yearly_savings.to_string(), "119.88");
  EXPECT_EQ(record.reason, "Too pricey");
  EXPECT_EQ(state(), "0 1");

  // A second cancellation of the now inactive item stores nothing and gives
  // back the first record.
  clock_.set("2024-08-01T00:00:00+00:00");
  const auto again = with([](Connection& c) { return cancel_recurring(c, "r", "again"); });
  // The new reason and the later clock would both show here if a second record had been made.
  EXPECT_EQ(models::encode(again), models::encode(record));
  EXPECT_EQ(state(), "0 1");
  EXPECT_STREQ(
      error_of([&] { with([](Connection& c) { cancel_recurring(c, "never", {}); }); }).what(),
      "Record not found");
}

TEST_F(Cancelling, AnItemSwitchedOffWithoutARecordGetsItsFirstOne) {
  sql("UPDATE recurring_transactions SET is_active = 0");
  const std::string version = one("SELECT row_version FROM recurring_transactions");
  with([](Connection& c) { cancel_recurring(c, "r", std::nullopt); });
  EXPECT_EQ(state(), "0 1");
  // The item was already inactive, so cancelling adds the record without changing the row's
  // version.
  EXPECT_EQ(one("SELECT row_version FROM recurring_transactions"), version);
}

// Each trigger blocks one of the two writes, so whichever runs first must be undone when the other
// fails.
TEST_F(Cancelling, AFailureOfEitherWriteLeavesNeither) {
  for (const char* trigger : {"CREATE TRIGGER block BEFORE INSERT ON cancelled_subscriptions "
                              "BEGIN SELECT RAISE(ABORT, 'blocked'); END;",
                              "CREATE TRIGGER block BEFORE UPDATE ON recurring_transactions "
                              "BEGIN SELECT RAISE(ABORT, 'blocked'); END;"}) {
    sql(trigger);
    with([](Connection& c) {
      EXPECT_STREQ(error_of([&] { cancel_recurring(c, "r", {}); }).what(), "SQLite error: blocked");
      // Nonzero means no transaction is still open, so the failed cancellation has been wound up
      // and the connection can be used again.
      EXPECT_NE(sqlite3_get_autocommit(c.raw()), 0);
    });
    EXPECT_EQ(state(), "1 0") << trigger;
    sql("DROP TRIGGER block");
  }
}

TEST_F(Cancelling, AnEstimateBeyondMoneyAmountsIsRefused) {
  with([](Connection& c) {
    // The amount is the largest that can be held, so the item itself is stored, but a year of
    // daily payments multiplies it out of range.
    auto daily = item("d", "2025-01-01", "79228162514264337593543950335");
    daily.frequency = RecurrenceFrequency::Daily;
    create_recurring(c, daily);
    auto e = error_of([&] { cancel_recurring(c, "d", {}); });
    EXPECT_STREQ(e.what(),
                 "Invalid data: the yearly savings of this item are outside the range of money "
                 "amounts");
    EXPECT_TRUE(get_recurring_by_id(c, "d").is_active);
  });
}

}  // namespace
}  // namespace vk::database
