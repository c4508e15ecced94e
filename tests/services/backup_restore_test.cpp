// Restores that keep every balance readable and lose nothing to a cycle of
// category parents, and backups that never need a balance.
#include <gtest/gtest.h>

#include <string>

#include "backup_support.h"
#include "database/database.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/category_rule.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/transaction.h"
#include "services/backup.h"

namespace vk::services::backup {
namespace {

namespace repo = database::repository;
using database::Connection;
using models::Json;
using vk::services::testing::TempFolder;

// Restores backups from one database into another and checks both the text of what was altered or
// left out and the rows that were stored. A typical test fills source_, calls create_backup on it,
// edits the lists in memory and passes them to restore(), which writes to target_. Accounts are
// created before create_backup so that the backup carries them over. Messages count items from
// one, and 35 built-in categories come first in their list, so a test's own category is usually
// item 36. Once a record is left out, the error count includes records that were kept but altered.
const std::string kMax = "79228162514264337593543950335";

// Holds a source and a target database in one temporary folder. The target starts without accounts
// or transactions, so the tests can count its rows directly.
class BackupRestore : public ::testing::Test {
 protected:
  // The restore's failure text; when it succeeds, its changes joined by
  // "; " ("" for none).
  std::string restore(const BackupData& data) {
    // The exception is caught inside the callback, so its text leaves with_connection as an
    // ordinary result and the tests compare one string for success and failure alike.
    return target_.with_connection([&](Connection& c) -> std::string {
      try {
        std::string joined;
        for (const std::string& change : restore_backup(c, data))
          joined += (joined.empty() ? "" : "; ") + change;
        return joined;
      } catch (const database::DatabaseError& e) {
        return e.what();
      }
    });
  }
  // Reads the first column of the first row as an integer. Queries for a flag, a length or a
  // comparison fit as well as a COUNT.
  int64_t count(database::Database& db, const std::string& sql) {
    return db.with_connection([&](Connection& c) {
      database::Statement st = c.prepare(sql);
      st.step();
      return st.column_int64(0);
    });
  }
  models::Account account(const std::string& name, const std::string& starting_balance) {
    models::Account a = models::Account::create(name, models::AccountType::Checking);
    a.starting_balance = *models::Decimal::parse(starting_balance);
    // Stored in the source alone: the account reaches the target through a backup made after this
    // call.
    source_.with_connection([&](Connection& c) { repo::create_account(c, a); });
    return a;
  }
  // Builds a record without storing it. Tests put it straight into the backup's list, which lets
  // them give it members that the repository functions have no part in.
  Json transaction(const models::Account& a, const std::string& amount,
                   const std::string& description) {
    auto t = models::Transaction::create(a.id, models::TransactionType::Income,
                                         *models::Decimal::parse(amount),
                                         *models::Date::parse("2024-01-01"), description);
    return models::encode_sorted(t);
  }

  // The folder is declared before the databases that live in it, so it is built first and
  // destroyed last.
  TempFolder dir_;
  database::Database source_{dir_.path() / "source.db"};
  database::Database target_{dir_.path() / "target.db"};
};

TEST_F(BackupRestore, RowsThatWouldMakeABalanceUnreadableAreRefusedOneByOne) {
  const models::Account a = account("Eight", "8");
  BackupData data = create_backup(source_);
  // The account opens at 8. The tiny amount has more than 18 decimals and is refused by itself; 2
  // brings the balance to 10; kMax on top of that would leave the range. The row in the middle has
  // to survive both of its neighbours.
  data.transactions = {transaction(a, "0.0000000000000000000000000001", "tiny"),
                       transaction(a, "2", "two"), transaction(a, kMax, "huge")};
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 2 errors: Transaction 'tiny' (item 1 of "
            "transactions): Invalid data: an amount may have at most 18 digits after the decimal "
            "point; Transaction 'huge' (item 3 of transactions): Invalid data: this would put the "
            "account's balance outside the range of money amounts");
  EXPECT_EQ(target_.with_connection(
                [&](Connection& c) { return repo::get_account(c, a.id).balance.to_string(); }),
            "10");
}

TEST_F(BackupRestore, AnAmountThatOverflowsItsAccountLosesOnlyItsOwnRow) {
  // 7e28 fits a money amount; twice that in one account does not.
  const std::string k7e28 = "70000000000000000000000000000";
  const models::Account a = account("A", "0");
  const models::Account b = account("B", "0");
  BackupData data = create_backup(source_);
  // Rows of the two accounts are interleaved to show that a refusal stops neither the rest of its
  // own account nor the other one. A reaches 7e28 + 1 and a second 7e28 would make about 1.4e29,
  // while B goes on to 2 + 3 = 5.
  data.transactions = {transaction(a, "1", "a1"), transaction(a, k7e28, "first large"),
                       transaction(b, "2", "b1"), transaction(a, k7e28, "second large"),
                       transaction(b, "3", "b2")};
  // The rule names a category this test does not create, so it relies on the built-in ones. Rules
  // are restored after transactions, and its presence shows that the restore went on past the
  // refused row.
  data.category_rules = {models::encode_sorted(
      models::CategoryRule::create("cat_expense_dining", "MARKET", "description"))};
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 1 errors: Transaction 'second large' (item 4 of "
            "transactions): Invalid data: this would put the account's balance outside the range "
            "of money amounts");
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 4);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM category_rules"), 1);
  target_.with_connection([&](Connection& c) {
    EXPECT_EQ(repo::get_account(c, a.id).balance.to_string(), "70000000000000000000000000001");
    EXPECT_EQ(repo::get_account(c, b.id).balance.to_string(), "5");
  });
}

TEST_F(BackupRestore, ABackupIsMadeWhateverTheBalances) {
  // Older data: two rows that no write of the program accepts any more.
  const models::Account broken = account("Broken", "1");
  const models::Account fine = account("Fine", "3");
  source_.with_connection([&](Connection& c) {
    // Opening at 1, the account would come to kMax + 2, which no money amount can hold.
    for (const char* amount : {"79228162514264337593543950335", "1"})
      repo::create_transaction(
          c, models::Transaction::create(broken.id, models::TransactionType::Income,
                                         *models::Decimal::parse(amount),
                                         *models::Date::parse("2024-01-01"), "old"));
    // Confirms the starting point: listing the accounts fails on that balance, so a backup that
    // went through this call would fail too.
    EXPECT_THROW(repo::get_all_accounts(c), database::DatabaseError);
  });
  BackupData data = create_backup(source_);
  // Asserted rather than expected, because the lines below index both accounts.
  ASSERT_EQ(data.accounts.size(), 2u);
  EXPECT_EQ(data.accounts[0]["name"], "Broken");
  EXPECT_EQ(data.accounts[0]["balance"], "1");  // its starting balance: nothing else fits
  // The account beside the broken one still gets its usual balance.
  EXPECT_EQ(data.accounts[1]["balance"], "3");
  EXPECT_EQ(data.transactions.size(), 2u);
}

TEST_F(BackupRestore, ACycleOfCategoryParentsIsBrokenAndNothingIsLost) {
  models::Category x = models::Category::create("X", models::CategoryType::Expense, "#111111");
  models::Category y = models::Category::create("Y", models::CategoryType::Expense, "#222222");
  models::Category z = models::Category::create("Z", models::CategoryType::Expense, "#333333");
  // Z hangs below Y without being part of the cycle, which shows whether breaking the cycle
  // disturbs its descendants.
  y.parent_id = x.id;
  z.parent_id = y.id;
  const models::Account a = account("A", "0");
  source_.with_connection([&](Connection& c) {
    // The categories are created parent first, while X has no parent yet. The cycle can be closed
    // only once Y exists, hence the direct update afterwards.
    repo::create_category(c, x);
    repo::create_category(c, y);
    repo::create_category(c, z);
    // As an older program let happen: X inside its own subcategory.
    database::Statement st = c.prepare("UPDATE categories SET parent_id = ?1 WHERE id = ?2");
    // The first value is the new parent and the second the row to change: X goes under Y, which is
    // already under X.
    st.bind(1, y.id).bind(2, x.id);
    st.run();
    auto t = models::Transaction::create(a.id, models::TransactionType::Expense,
                                         *models::Decimal::parse("4"),
                                         *models::Date::parse("2024-01-01"), "in Y");
    // A transaction filed under a member of the cycle shows that the category's rows come through
    // with it.
    t.category_id = y.id;
    repo::create_transaction(c, t);
  });
  BackupData data = create_backup(source_);
  // One link is enough to open the cycle. X comes first in the list and gives up its parent; Y may
  // then stay under X, and Z under Y, so neither is mentioned.
  EXPECT_EQ(restore(data),
            "Category 'X' (item 36 of categories): restored without its parent, which would have "
            "made it its own subcategory");
  target_.with_connection([&](Connection& c) {
    EXPECT_EQ(repo::get_category(c, x.id).parent_id, std::nullopt);
    EXPECT_EQ(repo::get_category(c, y.id).parent_id, x.id);
    EXPECT_EQ(repo::get_category(c, z.id).parent_id, y.id);
  });
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(BackupRestore, ACategoryThatIsItsOwnParentIsStoredWithoutOne) {
  models::Category self =
      models::Category::create("Self", models::CategoryType::Expense, "#444444");
  BackupData data = create_backup(source_);
  // The parent is set after the backup is made and the record is added by hand, so the source
  // database never holds this category. A cycle of length one gets the same message as a longer
  // one.
  self.parent_id = self.id;
  data.categories.push_back(models::encode_sorted(self));
  EXPECT_EQ(restore(data),
            "Category 'Self' (item 36 of categories): restored without its parent, which would "
            "have made it its own subcategory");
  target_.with_connection(
      [&](Connection& c) { EXPECT_EQ(repo::get_category(c, self.id).parent_id, std::nullopt); });
}

TEST_F(BackupRestore, ACategoryWhoseParentIsMissingIsStoredWithoutItWithItsTransactions) {
  models::Category child =
      models::Category::create("Child", models::CategoryType::Expense, "#555555");
  // The parent id belongs to no record, neither in the file nor among the built-in categories.
  child.parent_id = "not-in-the-backup";
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  data.categories.push_back(models::encode_sorted(child));
  Json in_child = transaction(a, "4", "in Child");
  // Had the category been refused for its parent, this transaction would have lost its category as
  // well. The count at the end shows that it keeps it.
  in_child["category_id"] = child.id;
  data.transactions = {in_child};
  // The wording differs from that for a cycle, so the user can tell a lost parent from an
  // impossible one.
  EXPECT_EQ(restore(data),
            "Category 'Child' (item 36 of categories): restored without its parent, which is "
            "missing");
  target_.with_connection(
      [&](Connection& c) { EXPECT_EQ(repo::get_category(c, child.id).parent_id, std::nullopt); });
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions WHERE category_id IS NOT NULL"), 1);
}

TEST_F(BackupRestore, BrokenSplitLinksAreClearedAndNoTransactionIsLost) {
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  // X and Y each name the other as their split parent; Z names one that
  // is not in the file.
  Json x = transaction(a, "1", "X"), y = transaction(a, "2", "Y"), z = transaction(a, "3", "Z");
  // X and Y point at each other, so no order of storing them satisfies both links. X, the earlier
  // item, loses its link and Y keeps its own, which is why Y is absent from the messages.
  x["parent_transaction_id"] = y["id"];
  y["parent_transaction_id"] = x["id"];
  z["parent_transaction_id"] = "not-in-the-backup";
  data.transactions = {x, y, z};
  EXPECT_EQ(restore(data),
            "Transaction 'X' (item 1 of transactions): restored without its split parent, which "
            "would have made it a part of itself; Transaction 'Z' (item 3 of transactions): "
            "restored without its split parent, which is missing");
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 3);
  // The two without a parent are X and Z.
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions WHERE parent_transaction_id IS NULL"),
            2);
  target_.with_connection([&](Connection& c) {
    EXPECT_EQ(repo::get_transaction(c, y["id"].get<std::string>()).parent_transaction_id,
              x["id"].get<std::string>());
  });
}

// n copies of a text.
std::string times(size_t n, const std::string& text) {
  std::string out;
  // The string constructor that repeats takes a single char, and the euro sign is three bytes, so
  // the text is appended in a loop.
  for (size_t i = 0; i < n; ++i) out += text;
  return out;
}

TEST_F(BackupRestore, TextsLongerThanTheirFieldsAreCutAndNothingUnderThemIsLost) {
  // Three-byte characters: a cut by bytes would split one, or keep too few.
  // (A label in a message is shown cut to 100 bytes.)
  const std::string euro = "\u20ac";
  // 501 characters are 1,503 bytes. Cutting to 500 characters leaves 1,500 bytes, where a limit of
  // 500 bytes would have kept 166 whole characters.
  models::Category named =
      models::Category::create(times(501, euro), models::CategoryType::Expense, "#666666");
  models::Account coded = models::Account::create("Coded", models::AccountType::Cash);
  // Eleven characters against a limit of ten: the last D is dropped.
  coded.currency = "DOLLARS_USD";
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  data.categories.push_back(models::encode_sorted(named));
  data.accounts.push_back(models::encode_sorted(coded));
  // This row depends on both shortened records. Refusing either of them for its length would cost
  // the transaction its category or its place.
  Json under_both = models::encode_sorted(models::Transaction::create(
      coded.id, models::TransactionType::Expense, *models::Decimal::parse("2"),
      *models::Date::parse("2024-01-02"), "under both"));
  under_both["category_id"] = named.id;
  Json noted = transaction(a, "1", "noted");
  noted["notes"] = std::string(10001, 'n');
  data.transactions = {transaction(a, "1", "kept"), under_both, noted};
  data.category_rules = {models::encode_sorted(
      models::CategoryRule::create(named.id, std::string(501, 'p'), "payee"))};
  // The label shows 33 euro signs because they take 99 bytes and a 34th would reach 102, past the
  // 100 allowed. The messages follow the order of restoring, categories before accounts, and not
  // the order in which the test added the records.
  EXPECT_EQ(restore(data),
            "Category '" + times(33, euro) +
                "\u2026' (item 36 of categories): restored with its category name cut to 500 "
                "characters; Account 'Coded' (item 2 of accounts): restored with its currency cut "
                "to 10 characters; Transaction 'noted' (item 3 of transactions): restored with its "
                "notes cut to 10000 characters; Rule '" +
                std::string(100, 'p') +
                "\u2026' (item 1 of category_rules): restored with its rule pattern cut to 500 "
                "characters");
  target_.with_connection([&](Connection& c) {
    EXPECT_EQ(repo::get_category(c, named.id).name, times(500, euro));
    EXPECT_EQ(repo::get_account(c, coded.id).currency, "DOLLARS_US");
  });
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 3);
  // The one row with a category is the one filed under the shortened name.
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions WHERE category_id IS NOT NULL"), 1);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM accounts"), 2);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM category_rules"), 1);
  // The cut records are stored: the same file again adds and lists nothing.
  EXPECT_EQ(restore(data), "");
}

TEST_F(BackupRestore, ARecordWhoseIdIsTooLongToNameGetsANewOneAndEveryReferenceFollows) {
  // Five characters and 200 more make 205, just past the limit of 200 that the messages name. The
  // other long ids in this test are past it too.
  const std::string long_id = "acct-" + std::string(200, 'x');
  models::Account acct = models::Account::create("Long", models::AccountType::Checking);
  acct.id = long_id;
  models::Category parent =
      models::Category::create("Parent", models::CategoryType::Expense, "#101010");
  parent.id = "cat-" + std::string(300, 'y');
  models::Category child =
      models::Category::create("Child", models::CategoryType::Expense, "#202020");
  // The child has an id of normal length and refers to a long one, so its own id must stay while
  // its link changes.
  child.parent_id = parent.id;
  auto item = models::RecurringTransaction::create(
      long_id, models::TransactionType::Expense, *models::Decimal::parse("9"), "Gym",
      models::RecurrenceFrequency::Monthly, *models::Date::parse("2024-01-01"));
  item.id = "rec-" + std::string(201, 'r');
  item.category_id = parent.id;
  auto budget =
      models::Budget::create("Food", parent.id, *models::Decimal::parse("50"),
                             models::BudgetPeriod::Monthly, *models::Date::parse("2024-01-01"));
  auto goal =
      models::SavingsGoal::create("Trip", models::GoalType::Savings, *models::Decimal::parse("9"));
  goal.id = "goal-" + std::string(250, 'g');
  goal.account_id = long_id;
  const models::Account other = account("Other", "0");
  auto split = models::Transaction::create(long_id, models::TransactionType::Expense,
                                           *models::Decimal::parse("3"),
                                           *models::Date::parse("2024-01-03"), "split");
  // The split refers to three renamed records, its account, category and recurring item, and is
  // itself renamed and referred to by the part below.
  split.id = "tx-" + std::string(400, 't');
  split.is_split = true;
  split.category_id = parent.id;
  split.recurring_id = item.id;
  auto part = models::Transaction::create(other.id, models::TransactionType::Expense,
                                          *models::Decimal::parse("3"),
                                          *models::Date::parse("2024-01-03"), "part");
  // The part keeps its own id, but both its split parent and its transfer account have to be
  // rewritten.
  part.parent_transaction_id = split.id;
  part.transfer_account_id = long_id;
  auto rule = models::CategoryRule::create(parent.id, "gym", "description");
  rule.id = "rule-" + std::string(200, 'u');

  BackupData data = create_backup(source_);
  data.accounts.push_back(models::encode_sorted(acct));
  data.categories.push_back(models::encode_sorted(child));  // before its parent
  data.categories.push_back(models::encode_sorted(parent));
  data.recurring = {models::encode_sorted(item)};
  data.budgets = {models::encode_sorted(budget)};
  data.goals = {models::encode_sorted(goal)};
  // The part comes before the split it belongs to, as the child category comes before its parent.
  // The new id must therefore be worked out without having stored the record it belongs to.
  data.transactions = {models::encode_sorted(part), models::encode_sorted(split)};
  data.category_rules = {models::encode_sorted(rule)};
  const std::string renamed = "restored under a new id, as its own was longer than 200 characters";
  // The child, the budget and the part are not listed: following a reference to its new id is not
  // reported, as nothing of the record is lost.
  EXPECT_EQ(restore(data), "Category 'Parent' (item 37 of categories): " + renamed +
                               "; Account 'Long' (item 2 of accounts): " + renamed +
                               "; Recurring 'Gym' (item 1 of recurring): " + renamed +
                               "; Goal 'Trip' (item 1 of goals): " + renamed +
                               "; Transaction 'split' (item 2 of transactions): " + renamed +
                               "; Rule 'gym' (item 1 of category_rules): " + renamed);
  // Returns the first column of the first row as text. The check for a row is an EXPECT because a
  // fatal assertion cannot be used in a lambda that returns a value.
  auto id_of = [&](const std::string& sql) {
    return target_.with_connection([&](Connection& c) {
      database::Statement st = c.prepare(sql);
      EXPECT_TRUE(st.step()) << sql;
      return st.column_text(0);
    });
  };
  const std::string new_acct = id_of("SELECT id FROM accounts WHERE name = 'Long'");
  const std::string new_parent = id_of("SELECT id FROM categories WHERE name = 'Parent'");
  const std::string new_item = id_of("SELECT id FROM recurring_transactions");
  const std::string new_split = id_of("SELECT id FROM transactions WHERE description = 'split'");
  for (const std::string* id : {&new_acct, &new_parent, &new_item, &new_split}) {
    // In the text form of a UUID, eight digits, a dash, four digits and another dash take
    // positions 0 to 13, so position 14 is the version digit. A random UUID would have a 4 there.
    EXPECT_EQ(id->size(), 36u);
    EXPECT_EQ((*id)[14], '8');  // the form of a record id, not a random one
  }
  // The table holds one goal, so its length can be read without a condition. The same goes for the
  // rules.
  EXPECT_EQ(count(target_, "SELECT length(id) FROM savings_goals"), 36);
  EXPECT_EQ(count(target_, "SELECT length(id) FROM category_rules"), 36);
  // Every reference of the file reaches the record under its new id.
  target_.with_connection([&](Connection& c) {
    // The child is looked up by the id it had in the file, which also shows that an id within the
    // limit is left alone.
    EXPECT_EQ(repo::get_category(c, child.id).parent_id, new_parent);
    const auto stored_item = repo::get_recurring_by_id(c, new_item);
    EXPECT_EQ(stored_item.account_id, new_acct);
    EXPECT_EQ(stored_item.category_id, new_parent);
    EXPECT_EQ(repo::get_budget(c, budget.id).category_id, new_parent);
    const auto stored_split = repo::get_transaction(c, new_split);
    EXPECT_EQ(stored_split.account_id, new_acct);
    EXPECT_EQ(stored_split.category_id, new_parent);
    EXPECT_EQ(stored_split.recurring_id, new_item);
    const auto stored_part = repo::get_transaction(c, part.id);
    EXPECT_EQ(stored_part.parent_transaction_id, new_split);
    EXPECT_EQ(stored_part.transfer_account_id, new_acct);
  });
  EXPECT_EQ(id_of("SELECT account_id FROM savings_goals"), new_acct);
  EXPECT_EQ(id_of("SELECT category_id FROM category_rules"), new_parent);
  // No row of these three tables may still hold an overlong id, whether beside the new one or in
  // its place.
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM accounts WHERE length(id) > 200") +
                count(target_, "SELECT COUNT(*) FROM categories WHERE length(id) > 200") +
                count(target_, "SELECT COUNT(*) FROM transactions WHERE length(id) > 200"),
            0);
  // The new ids are the same each time: the file again adds and lists nothing.
  EXPECT_EQ(restore(data), "");
  // Ids drawn at random would have added second copies here. The two transactions are the part and
  // the split, and the two accounts are Other and Long.
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 2);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM accounts"), 2);
}

TEST_F(BackupRestore, AMemberThatCannotBeReadTakesItsDefaultAndItsRecordIsKept) {
  // Each case: one member of one record given a value of the wrong kind;
  // the record is stored with that member at its default, and the rows
  // under it stay.
  struct Case {
    // Selects the record list to edit; the member below is then overwritten in one record of that
    // list.
    const char* list;
    const char* member;
    Json value;
    const char* stored_sql;  // what the stored row then holds
    int64_t expected;
  };
  // The colour queries compare with the default inside SQL, so a match reads as 1. The transaction
  // queries expect 3 because the edited row must end up like the two untouched ones. The status
  // case has a string of the right kind but with an unknown name, and falls back in the same way.
  const Case cases[] = {
      {"accounts", "is_active", "yes", "SELECT is_active FROM accounts WHERE name = 'Main'", 1},
      {"categories", "color", 5, "SELECT color = '#6b7280' FROM categories WHERE name = 'Mine'", 1},
      {"transactions", "is_split", "no", "SELECT COUNT(*) FROM transactions WHERE is_split = 0", 3},
      {"transactions", "status", "settled",
       "SELECT COUNT(*) FROM transactions WHERE status = 'cleared'", 3},
      {"recurring", "auto_post", 1, "SELECT auto_post FROM recurring_transactions", 0},
      {"goals", "color", Json::array(), "SELECT color = '#3b82f6' FROM savings_goals", 1},
  };
  for (const Case& c : cases) {
    // Adds the list and member to failure messages, which would otherwise not say which case of
    // the loop they belong to.
    SCOPED_TRACE(std::string(c.list) + "." + c.member);
    // New databases for each case keep rows of an earlier one out of the counts. The fixture's own
    // pair is not used here.
    TempFolder dir;
    database::Database from(dir.path() / "from.db"), to(dir.path() / "to.db");
    auto main = models::Account::create("Main", models::AccountType::Checking);
    auto mine = models::Category::create("Mine", models::CategoryType::Expense, "#123456");
    from.with_connection([&](Connection& conn) {
      repo::create_account(conn, main);
      repo::create_category(conn, mine);
      for (const char* amount : {"1", "2", "3"}) {
        auto t = models::Transaction::create(main.id, models::TransactionType::Expense,
                                             *models::Decimal::parse(amount),
                                             *models::Date::parse("2024-01-01"), "Shop");
        // Filing the transactions under the user's category lets the later count show whether
        // damage to that category reaches the rows below it.
        t.category_id = mine.id;
        repo::create_transaction(conn, t);
      }
      auto item = models::RecurringTransaction::create(
          main.id, models::TransactionType::Expense, *models::Decimal::parse("9"), "Rent",
          models::RecurrenceFrequency::Monthly, *models::Date::parse("2024-01-01"));
      item.category_id = mine.id;
      repo::create_recurring(conn, item);
    });
    BackupData data = create_backup(from);
    // The goal is put into the backup directly, as the source has none.
    data.goals = {models::encode_sorted(models::SavingsGoal::create(
        "Trip", models::GoalType::Savings, *models::Decimal::parse("9")))};
    // A reference, not a copy: the edit below has to land in the backup that is restored.
    std::vector<Json>& list = std::string(c.list) == "accounts"       ? data.accounts
                              : std::string(c.list) == "categories"   ? data.categories
                              : std::string(c.list) == "transactions" ? data.transactions
                              : std::string(c.list) == "recurring"    ? data.recurring
                                                                      : data.goals;
    // The user's own category is the last of its list; the others hold one.
    Json& record = std::string(c.list) == "categories" ? list.back() : list.front();
    record[c.member] = c.value;
    std::string changes;
    // Calls restore_backup itself because restore() writes to the fixture's target. An exception
    // here would fail the test, so a default in place of a bad value must not count as an error.
    to.with_connection([&](Connection& conn) {
      for (const std::string& change : restore_backup(conn, data)) changes += change + "\n";
    });
    // Only the fixed part is searched for. The reason after the colon depends on the value that
    // was given.
    EXPECT_NE(changes.find(std::string("restored with its ") + c.member + " at its default: "),
              std::string::npos)
        << changes;
    EXPECT_EQ(count(to, c.stored_sql), c.expected);
    // These counts are the same in every case, whichever list was damaged: no record, and no link
    // to the category, is lost.
    EXPECT_EQ(count(to, "SELECT COUNT(*) FROM transactions"), 3);
    EXPECT_EQ(count(to, "SELECT COUNT(*) FROM transactions WHERE category_id IS NOT NULL"), 3);
    EXPECT_EQ(count(to, "SELECT COUNT(*) FROM recurring_transactions"), 1);
    EXPECT_EQ(count(to, "SELECT COUNT(*) FROM savings_goals"), 1);
  }
}

TEST_F(BackupRestore, MessagesNameTheRecordAndItsPlaceInTheFile) {
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  Json active =
      models::encode_sorted(models::Account::create("Flagged", models::AccountType::Cash));
  // A flag has a default to fall back on, so this account is stored and reported. The amount and
  // the date below have none, and their rows are left out.
  active["is_active"] = "yes";
  data.accounts.push_back(active);
  Json bad_amount = transaction(a, "1", "Coffee");
  bad_amount["amount"] = "a lot";  // money has no default: the row is left out
  Json bad_date = transaction(a, "1", "Tea");
  bad_date["date"] = 20240101;
  Json categorised = transaction(a, "2", "Lunch");
  // A category is optional for a transaction, so an unknown one is cleared and the row is kept.
  categorised["category_id"] = "no-such-category";
  data.transactions = {transaction(a, "1", "kept"), bad_amount, bad_date, categorised};
  // Four errors are counted although two of the records were stored. A record that cannot be read
  // is named by its place first, with its description after it, while one that was read leads with
  // its description.
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 4 errors: Account 'Flagged' (item 2 of accounts): "
            "restored with its is_active at its default: invalid type: string \"yes\", expected a "
            "boolean; Transaction parse error (item 2 of transactions, 'Coffee'): invalid value: "
            "string \"a lot\", expected a Decimal type representing a fixed-point number; "
            "Transaction parse error (item 3 of transactions, 'Tea'): invalid type: integer "
            "`20240101`, expected a formatted date string; Transaction 'Lunch' (item 4 of "
            "transactions): "
            "restored without its category, which is missing");
  // The rows stored are 'kept' and 'Lunch'.
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 2);
}

TEST_F(BackupRestore, RecordsThatCannotBePlacedAreLeftOutAndNamed) {
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  Json elsewhere = transaction(a, "1", "Elsewhere");
  // A transaction must have an account to count towards, so an unknown one leaves no place for the
  // row.
  elsewhere["account_id"] = "no-such-account";
  auto item = models::RecurringTransaction::create(
      "no-such-account", models::TransactionType::Expense, *models::Decimal::parse("9"), "Gym",
      models::RecurrenceFrequency::Monthly, *models::Date::parse("2024-01-01"));
  auto budget =
      models::Budget::create("Food", "no-such-category", *models::Decimal::parse("50"),
                             models::BudgetPeriod::Monthly, *models::Date::parse("2024-01-01"));
  auto goal =
      models::SavingsGoal::create("Trip", models::GoalType::Savings, *models::Decimal::parse("9"));
  // A goal can stand without an account, so it loses the link and is stored, unlike the recurring
  // item, which needs one.
  goal.account_id = "no-such-account";
  data.transactions = {elsewhere, transaction(a, "2", "Here")};
  data.recurring = {models::encode_sorted(item)};
  data.budgets = {models::encode_sorted(budget)};
  data.goals = {models::encode_sorted(goal)};
  data.category_rules = {models::encode_sorted(
      models::CategoryRule::create("no-such-category", "gym", "description"))};
  // Budgets are reported before recurring items, and rules last, whatever order the lists were
  // filled in. The goal is among the five errors although it was stored.
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 5 errors: Budget 'Food' (item 1 of budgets): not "
            "restored, as its category is missing; Recurring 'Gym' (item 1 of recurring): not "
            "restored, as its account is missing; Goal 'Trip' (item 1 of goals): restored "
            "without its account, which is missing; Transaction 'Elsewhere' (item 1 of "
            "transactions): not restored, as its account is missing; Rule 'gym' (item 1 of "
            "category_rules): not restored, as its category is missing");
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 1);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM savings_goals WHERE account_id IS NULL"), 1);
}

// Adds two accounts opening at 100 and the means to build transfer halves between them.
class RestoredTransfers : public BackupRestore {
 protected:
  // The base class is built first, so source_ is open when these accounts are stored in it.
  RestoredTransfers() : a_(account("A", "100")), b_(account("B", "100")) {}
  // Builds one half of a transfer, seen from the account it is on. The amount is positive for both
  // halves, and nothing in the record but the opening words of the description says whether the
  // money leaves or arrives, so direction has to be worded as the tests word it.
  Json leg(const models::Account& on, const models::Account& other, const std::string& pair,
           const char* direction) {
    Json t = transaction(on, "5.00", std::string(direction) + " " + other.name);
    t["transaction_type"] = "transfer";
    t["transfer_account_id"] = other.id;
    t["transfer_pair_id"] = pair;
    return t;
  }
  // Gives the balance as text, so the number of decimals is compared too: 100 less two times 5.00
  // reads 90.00.
  std::string balance(const models::Account& a) {
    return target_.with_connection(
        [&](Connection& c) { return repo::get_account(c, a.id).balance.to_string(); });
  }
  models::Account a_, b_;
};

TEST_F(RestoredTransfers, AHalfTransferIsKeptAsWhatItDidToItsOwnAccount) {
  BackupData data = create_backup(source_);
  // P is whole; Q has only the half leaving A; R only the half reaching B.
  data.transactions = {leg(a_, b_, "P", "Transfer to"), leg(b_, a_, "P", "Transfer from"),
                       leg(a_, b_, "Q", "Transfer to"), leg(b_, a_, "R", "Transfer from")};
  // Q becomes an expense and R an income, so each account keeps the effect of its rows: A is 100 -
  // 5 - 5 = 90 and B is 100 + 5 + 5 = 110. The whole pair P is not mentioned.
  EXPECT_EQ(restore(data),
            "Transaction 'Transfer to B' (item 3 of transactions): restored as an expense of its "
            "account, as the other half of its transfer is missing; Transaction 'Transfer from A' "
            "(item 4 of transactions): restored as an income of its account, as the other half of "
            "its transfer is missing");
  EXPECT_EQ(balance(a_), "90.00");
  EXPECT_EQ(balance(b_), "110.00");
  EXPECT_EQ(count(target_,
                  "SELECT COUNT(*) FROM transactions WHERE transaction_type = "
                  "'transfer' AND transfer_pair_id = 'P'"),
            2);
  // A converted half also drops its pair id and its other account, so nothing marks it as a
  // transfer any longer.
  EXPECT_EQ(count(target_,
                  "SELECT COUNT(*) FROM transactions WHERE transaction_type != "
                  "'transfer' AND transfer_pair_id IS NULL AND transfer_account_id IS "
                  "NULL"),
            2);
  EXPECT_EQ(restore(data), "");  // all stored: nothing to say the second time
}

TEST_F(RestoredTransfers, AThirdHalfUndoesThePairAndEveryBalanceStays) {
  BackupData data = create_backup(source_);
  // Two halves arrive at B for one that leaves A, and nothing tells which of the two belongs to
  // the pair.
  data.transactions = {leg(a_, b_, "T", "Transfer to"), leg(b_, a_, "T", "Transfer from"),
                       leg(b_, a_, "T", "Transfer from")};
  const std::string why = "account, as its transfer has 3 halves";
  // All three become plain rows, where choosing a pair would have been a guess. The amounts still
  // count: A is 100 - 5 = 95 and B is 100 + 5 + 5 = 110.
  EXPECT_EQ(restore(data),
            "Transaction 'Transfer to B' (item 1 of transactions): restored as an "
            "expense of its " +
                why +
                "; Transaction 'Transfer from A' (item 2 of transactions): "
                "restored as an income of its " +
                why +
                "; Transaction 'Transfer from A' (item 3 of transactions): "
                "restored as an income of its " +
                why);
  EXPECT_EQ(balance(a_), "95.00");
  EXPECT_EQ(balance(b_), "110.00");
}

TEST_F(RestoredTransfers, ATransferToAnAccountNotInTheFileKeepsItsOwnHalf) {
  // Built but not stored in the source, so the backup has no record of this account.
  const models::Account gone = models::Account::create("Gone", models::AccountType::Cash);
  BackupData data = create_backup(source_);
  data.transactions = {leg(a_, gone, "G", "Transfer to"), leg(gone, a_, "G", "Transfer from")};
  // The half on the missing account is refused, and that in turn leaves the half on A without its
  // partner. Both are counted, as one of the two was left out.
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 2 errors: Transaction 'Transfer to Gone' (item 1 "
            "of transactions): restored as an expense of its account, as the other half of its "
            "transfer is missing; Transaction 'Transfer from A' (item 2 of transactions): not "
            "restored, as its account is missing");
  EXPECT_EQ(balance(a_), "95.00");
}

TEST_F(BackupRestore, ALaterRecordWithAnEarlierOnesIdIsNamedAsLeftOut) {
  const models::Account a = account("A", "0");
  BackupData data = create_backup(source_);
  Json first = transaction(a, "1", "first");
  Json second = transaction(a, "2", "second");
  // Two different rows share an id, which is unlike a record that the target held before the
  // restore: that one is passed over without a word, this one would be lost unnoticed.
  second["id"] = first["id"];
  // A row between the two shows that the message gives the place of the earlier record and not
  // simply the one before.
  data.transactions = {first, transaction(a, "4", "other"), second};
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 1 errors: Transaction 'second' (item 3 of "
            "transactions): not restored, as item 1 of transactions has the same id");
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions"), 2);
  // 1 + 4 = 5. The amount of 2 from the row left out is not in the balance.
  EXPECT_EQ(target_.with_connection(
                [&](Connection& c) { return repo::get_account(c, a.id).balance.to_string(); }),
            "5");
}

TEST_F(BackupRestore, LinkIdsLongerThanARecordIdAreReplacedOrDropped) {
  const models::Account a = account("A", "0");
  const models::Account b = account("B", "0");
  BackupData data = create_backup(source_);
  const std::string pair(300000, 'p');
  Json out = transaction(a, "3", "Transfer to B"), in = transaction(b, "3", "Transfer from A");
  // Both halves get the same overlong pair id, as the replacement has to be equal for the two or
  // the transfer would fall apart.
  for (Json* t : {&out, &in}) {
    (*t)["transaction_type"] = "transfer";
    (*t)["transfer_pair_id"] = pair;
  }
  out["transfer_account_id"] = b.id;
  in["transfer_account_id"] = a.id;
  // The import key is a value of its own and can be exchanged for a shorter one. The recurring id
  // is a reference to a record that the file does not hold, so it is dropped.
  out["imported_id"] = std::string(400000, 'i');
  in["recurring_id"] = std::string(500000, 'r');
  data.transactions = {out, in};
  // Four messages for two rows: each change is listed separately, and none counts as an error
  // because both rows are stored.
  EXPECT_EQ(restore(data),
            "Transaction 'Transfer to B' (item 1 of transactions): restored with a new transfer "
            "pair id, as its own was longer than 200 characters; Transaction 'Transfer to B' "
            "(item 1 of transactions): restored with a new import key, as its own was longer than "
            "200 characters; Transaction 'Transfer from A' (item 2 of transactions): restored "
            "with a new transfer pair id, as its own was longer than 200 characters; Transaction "
            "'Transfer from A' (item 2 of transactions): restored without its recurring item, "
            "whose id was longer than 200 characters");
  // Both halves carry the same new pair id, so they stay one transfer.
  EXPECT_EQ(count(target_, "SELECT COUNT(DISTINCT transfer_pair_id) FROM transactions"), 1);
  EXPECT_EQ(count(target_, "SELECT MAX(length(transfer_pair_id)) FROM transactions"), 36);
  // MAX passes over the NULL of the second row, so this is the length of the one replaced key.
  EXPECT_EQ(count(target_, "SELECT MAX(length(imported_id)) FROM transactions"), 36);
  EXPECT_EQ(count(target_, "SELECT COUNT(*) FROM transactions WHERE recurring_id IS NULL"), 2);
}

TEST_F(BackupRestore, ABudgetWithAmountsAtTheEdgesBacksUpToTheSameRecords) {
  // In this order every running balance fits; in the backup's own order
  // (newest first) the running balance after the tiny amount and the large
  // negative one has more digits than a money amount holds.
  const models::Account a = account("Edges", "0");
  BackupData data = create_backup(source_);
  // Replaces the income type and the fixed date of the helper's record, so that the rows differ in
  // direction and have a definite order by day.
  auto at = [&](const char* amount, const char* type, const char* date) {
    Json t = transaction(a, amount, std::string("on ") + date);
    t["transaction_type"] = type;
    t["date"] = date;
    return t;
  };
  const std::string large(28, '9');
  // Running balances in this order are 28 nines, then 0, then 0.000000000000000001. Taken from the
  // newest, the second step would need 28 digits before the point and 18 after it, 46 in all.
  data.transactions = {at(large.c_str(), "income", "2024-01-01"),
                       at(large.c_str(), "expense", "2024-01-02"),
                       at("0.000000000000000001", "income", "2024-01-03")};
  ASSERT_EQ(restore(data), "");
  TempFolder again;
  database::Database copy(again.path() / "copy.db");
  const BackupData second = create_backup(target_);
  // Makes sure that the backup really lists the rows in the hard order; otherwise the restore
  // below would prove nothing.
  ASSERT_EQ(second.transactions[0]["amount"], "0.000000000000000001");  // newest first
  // Goes to the new copy and not to the fixture's target. An empty list of changes means that no
  // row was altered, and a refusal would have thrown.
  copy.with_connection([&](Connection& c) { EXPECT_EQ(restore_backup(c, second).size(), 0u); });
  // (The built-in categories are each budget's own.)
  for (const std::string table : {"accounts", "transactions"})
    EXPECT_EQ(vk::services::testing::stored_rows(copy, table, {"row_version"}),
              vk::services::testing::stored_rows(target_, table, {"row_version"}))
        << table;
  // The large amounts cancel out exactly and the tiny one is still there, so no digits were
  // rounded away on the way.
  EXPECT_EQ(copy.with_connection(
                [&](Connection& c) { return repo::get_account(c, a.id).balance.to_string(); }),
            "0.000000000000000001");
}

}  // namespace
}  // namespace vk::services::backup
