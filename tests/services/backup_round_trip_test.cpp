// A backup of a budget restored into an empty data folder gives back every
// record, field by field; restoring the same file again changes nothing.
#include <gtest/gtest.h>

#include <string>

#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/transactions_store.h"
#include "services/backup.h"
#include "services/backup_support.h"

namespace vk::services::testing {
namespace {

namespace repo = database::repository;
using namespace models;

// Both helpers dereferece the parse result unchecked, so they suit literals known to be valid;
// text that fails to parse has no value to return.
Decimal dec(const char* text) { return *Decimal::parse(text); }
Date day(const char* text) { return *Date::parse(text); }

// A budget with what a restore has to put back in the right order: a
// category whose parent sorts after it by name (and one more level below),
// a split purchase whose parts were made after it, a transfer pair, an
// account and a category switched off, an inactive recurring item, a user
// rule and a name outside ASCII.
void fill(database::Database& db) {
  // Rows go in after the rows they point at: accounts and categories first, then the recurring
  // items, budget, goal and rules that hold their ids, then the transactions.
  db.with_connection([](database::Connection& c) {
    auto checking = Account::create("Checking", AccountType::Checking);
    checking.starting_balance = dec("100.00");
    auto savings = Account::create("Savings", AccountType::Savings);
    auto old_card = Account::create("Old card", AccountType::CreditCard);
    old_card.institution = "Gone Bank";
    old_card.account_number_last4 = "4242";
    auto cafe = Account::create("Café Ünïcode", AccountType::Cash);
    for (const auto* a : {&checking, &savings, &old_card, &cafe}) repo::create_account(c, *a);

    // Sorted by name these run Alpha repairs, Beta plumbing, Zed household, while the parent chain
    // runs Zed, Alpha, Beta. A restore that inserted in name order would meet Alpha repairs before
    // its parent.
    auto household = Category::create("Zed household", CategoryType::Expense, "#111111");
    auto repairs = Category::create("Alpha repairs", CategoryType::Expense, "#222222");
    repairs.parent_id = household.id;
    repairs.icon = "wrench";
    auto plumbing = Category::create("Beta plumbing", CategoryType::Expense, "#333333");
    plumbing.parent_id = repairs.id;
    auto retired = Category::create("Retired", CategoryType::Income, "#444444");
    for (const auto* k : {&household, &repairs, &plumbing, &retired}) repo::create_category(c, *k);

    auto netflix =
        RecurringTransaction::create(checking.id, TransactionType::Expense, dec("15.49"), "Netflix",
                                     RecurrenceFrequency::Monthly, day("2024-01-05"));
    netflix.category_id = repairs.id;
    netflix.day_of_month = 5;
    auto gym = RecurringTransaction::create(checking.id, TransactionType::Expense, dec("30"), "Gym",
                                            RecurrenceFrequency::Weekly, day("2024-02-01"));
    gym.end_date = day("2024-12-31");
    // Clearing this puts an empty optional into the data, so the round trip has to bring back a
    // missing value as missing.
    gym.reminder_days = std::nullopt;
    repo::create_recurring(c, netflix);
    repo::create_recurring(c, gym);

    auto budget = Budget::create("Repairs budget", repairs.id, dec("250.00"), BudgetPeriod::Monthly,
                                 day("2024-01-01"));
    budget.rollover = true;
    repo::create_budget(c, budget);
    auto goal = SavingsGoal::create("Holiday", GoalType::Savings, dec("1500"));
    goal.account_id = savings.id;
    goal.current_amount = dec("120.50");
    goal.target_date = day("2025-06-01");
    repo::create_goal(c, goal);

    // One rule of each kind: this one is stored with a pattern and priority, the next as the
    // user's own. The user flag of the second is lost in the backup, which the first test checks.
    repo::create_category_rule(c, CategoryRule::with_priority(plumbing.id, "^pipe", "payee", 5));
    repo::create_user_category_rule(c, "Hardware", repairs.id);

    auto bill = Transaction::create(checking.id, TransactionType::Expense, dec("15.49"),
                                    day("2024-01-05"), "NETFLIX.COM");
    bill.category_id = repairs.id;
    bill.payee = "Netflix";
    bill.notes = "monthly";
    bill.status = TransactionStatus::Reconciled;
    // Ties the transaction to the recurring item stored above, so a restore must carry this link
    // as well as the account and category ones.
    bill.recurring_id = netflix.id;
    bill.imported_id = "e9c5b7961ae8d8e7-1";
    repo::create_transaction(c, bill);

    // The whole is 50.00 and its parts are 20.00 and 30.00. The parts carry the whole's id, so it
    // has to be stored before them.
    auto split = Transaction::create(checking.id, TransactionType::Expense, dec("50.00"),
                                     day("2024-02-10"), "Hardware store");
    split.is_split = true;
    repo::create_transaction(c, split);
    for (const char* amount : {"20.00", "30.00"}) {
      auto part = Transaction::create(checking.id, TransactionType::Expense, dec(amount),
                                      day("2024-02-10"), "Hardware store part");
      part.parent_transaction_id = split.id;
      part.category_id = plumbing.id;
      repo::create_transaction(c, part);
    }

    // Both halves of the transfer share this id, and each names the other's account, so the two
    // rows refer to each other's side and have to come back as a pair.
    const std::string pair = "pair-1";
    auto out = Transaction::create(checking.id, TransactionType::Transfer, dec("40"),
                                   day("2024-03-01"), "Transfer to Savings");
    out.transfer_account_id = savings.id;
    out.transfer_pair_id = pair;
    auto in = Transaction::create(savings.id, TransactionType::Transfer, dec("40"),
                                  day("2024-03-01"), "Transfer from Checking");
    in.transfer_account_id = checking.id;
    in.transfer_pair_id = pair;
    repo::create_transaction(c, out);
    repo::create_transaction(c, in);

    // Gives the card some history before it is switched off below, so the backup has to keep a
    // transaction whose account is no longer active.
    repo::create_transaction(c, Transaction::create(old_card.id, TransactionType::Income, dec("5"),
                                                    day("2023-12-24"), "Refund"));

    // Switching off comes last, once all rows are stored. The account's row survives this call,
    // which is why the export is expected to count four accounts and not three.
    repo::delete_account(c, old_card.id);
    repo::delete_category(c, retired.id);
    repo::deactivate_recurring(c, gym.id);
  });
}

// Built-in categories are seeded by every budget with its own timestamps,
// so only their presence and content are compared.
std::vector<StoredRow> comparable(database::Database& db, const std::string& table) {
  // The file carries neither of these columns, so they would differ between source and target for
  // reasons that are not errors. The first test checks their restored values separately.
  auto rows = stored_rows(db, table, {"row_version", "is_user_created"});
  // A value follows the colon in these strings, so "1:1" marks a built-in category. Both erases
  // hang on that one condition; categories made by the user keep their timestamps in the
  // comparison.
  if (table == "categories")
    for (auto& r : rows)
      if (r["is_system"] == "1:1") r.erase("created_at"), r.erase("updated_at");
  return rows;
}

// Gives each test a filled source budget and a target holding nothing but what a new database
// starts with. Members are destroyed in reverse order, so both databases are closed before the
// temporary folder goes; keep folder_ declared first.
class BackupRoundTrip : public ::testing::Test {
 protected:
  BackupRoundTrip() {
    // The folders must exist before the databases are opened in them, which is why the databases
    // are pointers set here and not plain members built before this body runs.
    fs::create_directories(folder_ / "source");
    fs::create_directories(folder_ / "target");
    source_ = std::make_unique<database::Database>(folder_ / "source/vornkettle.db");
    target_ = std::make_unique<database::Database>(folder_ / "target/vornkettle.db");
    fill(*source_);
  }

  TempFolder folder_;
  std::unique_ptr<database::Database> source_;
  std::unique_ptr<database::Database> target_;
  // Sits directly beside the source and target folders, so after an export the temporary folder
  // holds exactly three entries. A leftover working file would make it four.
  fs::path file_ = folder_ / "backup.json";
};

TEST_F(BackupRoundTrip, RestoresEveryRecordFieldByField) {
  // The metadata returned by the export serves below as the expected report of the import, so both
  // sides must agree on the counts.
  const BackupMetadata written = backup::export_backup_to_file(*source_, file_);
  EXPECT_EQ(written.account_count, 4u);  // the deactivated account included
  // One bill, one split purchase with two parts, two transfer halves and one refund: 1 + 1 + 2 + 2
  // + 1 = 7. Split parts count as transactions of their own.
  EXPECT_EQ(written.transaction_count, 7u);

  // The empty list means that nothing had to be altered to fit; the last test shows what a restore
  // lists when texts are cut.
  EXPECT_EQ(backup::import_backup_from_file(*target_, file_), RestoreReport(written, {}));
  for (const auto& table : backup_tables())
    EXPECT_EQ(comparable(*target_, table), comparable(*source_, table)) << table;

  // What the file does not carry: every row starts at version 1, and rules
  // come back as rules that are not the user's own.
  for (const auto& table : backup_tables())
    for (const auto& row : stored_rows(*target_, table)) EXPECT_EQ(row.at("row_version"), "1:1");
  for (const auto& row : stored_rows(*target_, "category_rules"))
    EXPECT_EQ(row.at("is_user_created"), "1:0");

  // Balances derive from the restored rows alone.
  target_->with_connection([&](database::Connection& c) {
    // Accounts are matched by id, so this also relies on ids surviving the restore. Both
    // connections are open at once, each on its own database.
    source_->with_connection([&](database::Connection& s) {
      for (const auto& a : repo::get_all_accounts(s))
        EXPECT_EQ(repo::get_account(c, a.id).balance, a.balance) << a.name;
    });
  });
}

TEST_F(BackupRoundTrip, RestoringTheSameFileTwiceChangesNothingTheSecondTime) {
  backup::export_backup_to_file(*source_, file_);
  backup::import_backup_from_file(*target_, file_);
  // Whole rows are kept, versions and timestamps included, so a second import that rewrote a row
  // with the same content but a new version would still show up. Entries are matched to tables by
  // position.
  std::vector<std::vector<StoredRow>> before;
  for (const auto& table : backup_tables()) before.push_back(stored_rows(*target_, table));

  EXPECT_NO_THROW(backup::import_backup_from_file(*target_, file_));
  for (size_t i = 0; i < backup_tables().size(); ++i)
    EXPECT_EQ(stored_rows(*target_, backup_tables()[i]), before[i]) << backup_tables()[i];

  // Into the budget it was made from, too: every record is already there.
  const auto source_accounts = stored_rows(*source_, "accounts");
  EXPECT_NO_THROW(backup::import_backup_from_file(*source_, file_));
  EXPECT_EQ(stored_rows(*source_, "accounts"), source_accounts);
}

TEST_F(BackupRoundTrip, TheFileIsOwnerOnlyAndReplacesAnEarlierOne) {
  write_text(file_, "an older backup");
  // Opens the earlier file to everyone, so the owner-only result cannot come from permissions it
  // already had.
  fs::permissions(file_, fs::perms::all);
  backup::export_backup_to_file(*source_, file_);
  // The mask drops special bits such as set-user-id and leaves the nine access bits, which must
  // come to read and write for the owner alone.
  EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(read_text(file_), "an older backup");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 3);
}

TEST_F(BackupRoundTrip, AnExportIntoAMissingFolderCreatesNothing) {
  // Caught by hand so that the message can be compared too. If nothing is thrown, the line after
  // the export records the failure.
  try {
    backup::export_backup_to_file(*source_, folder_ / "missing/backup.json");
    ADD_FAILURE() << "exported into a missing folder";
  } catch (const BackupError& e) {
    EXPECT_STREQ(e.what(), "IO error: No such file or directory (os error 2)");
  }
  // The export must not create the parent folder on its way to failing.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

// A budget an older program wrote, with texts longer than the store now
// takes (written straight into the file, past the limits): its own export
// restores whole, the long texts cut to their limits and listed.
TEST(BackupOfAnOlderBudget, RestoresEveryRowWithTheLongTextsCut) {
  // Repeats a piece of text n times, so the length in characters is n times that of the piece.
  auto times = [](size_t n, const std::string& text) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += text;
    return out;
  };
  TempFolder folder;
  fs::create_directories(folder / "old");
  fs::create_directories(folder / "new");
  database::Database old_budget(folder / "old/vornkettle.db");
  database::Database restored(folder / "new/vornkettle.db");
  // Ids taken out of the block below, so that the restored rows can be looked up after their names
  // have changed.
  std::string long_account, long_category, long_description;
  old_budget.with_connection([&](database::Connection& c) {
    auto checking = Account::create("Checking", AccountType::Checking);
    auto card = Account::create("Card", AccountType::CreditCard);
    // Starts at 20 and loses five expenses of 3, which leaves the 5 expected after the restore.
    card.starting_balance = dec("20");
    repo::create_account(c, checking);
    repo::create_account(c, card);
    long_account = card.id;
    auto hobby = Category::create("Hobby", CategoryType::Expense, "#abcdef");
    repo::create_category(c, hobby);
    long_category = hobby.id;
    for (int i = 0; i < 50; ++i) {
      auto t = Transaction::create(checking.id, TransactionType::Expense, dec("1.25"),
                                   day("2024-02-01"), "Shop " + std::to_string(i));
      // Every fifth shop purchase, ten of the fifty, gets the category whose name is later made
      // too long, so rows pointing at a cut record are restored as well.
      if (i % 5 == 0) t.category_id = hobby.id;
      repo::create_transaction(c, t);
    }
    for (int i = 0; i < 5; ++i)
      repo::create_transaction(c, Transaction::create(card.id, TransactionType::Expense, dec("3"),
                                                      day("2024-02-02"), "On card"));
    // Starts with a short description because the store enforces its limit on creation; the long
    // one is written over it below. It is the latest-dated transaction and is expected as item 1.
    auto described = Transaction::create(checking.id, TransactionType::Income, dec("7"),
                                         day("2024-02-03"), "short for now");
    repo::create_transaction(c, described);
    long_description = described.id;
    // What the older program let through.
    auto set = [&c](const char* sql, const std::string& text, const std::string& id) {
      // Updates the row directly by id, bypassing the store's functions. The texts become 605, 151
      // x 4 = 604 and 61 x 9 = 549 characters long, all above the limit of 500.
      database::Statement st = c.prepare(sql);
      st.bind(1, text).bind(2, id);
      st.run();
    };
    set("UPDATE accounts SET name = ?1 WHERE id = ?2", times(605, "\u00c4"), card.id);
    set("UPDATE categories SET name = ?1 WHERE id = ?2", times(151, "Hob\u00ff"), hobby.id);
    set("UPDATE transactions SET description = ?1 WHERE id = ?2",
        times(61, "Pay \xf0\x9f\x92\xb6 day"), described.id);
  });
  const fs::path file = folder / "backup.json";
  // Two measures apply in the messages expected next. The limit of 500 counts characters, but each
  // quoted beginning comes to 100 bytes: 20 x 5 for the category, 50 x 2 for the account, and 8 x
  // 12 + 4 for the description.
  backup::export_backup_to_file(old_budget, file);

  // Cut texts are repairs: the restore succeeds and lists them.
  EXPECT_EQ(backup::import_backup_from_file(restored, file).changes,
            (std::vector<std::string>{
                "Category '" + times(20, "Hob\u00ff") +
                    "\u2026' (item 36 of categories): restored with its category name cut to 500 "
                    "characters",
                "Account '" + times(50, "\u00c4") +
                    "\u2026' (item 2 of accounts): restored with its account name cut to 500 "
                    "characters",
                "Transaction '" + times(8, "Pay \xf0\x9f\x92\xb6 day") + "Pay " +
                    "\u2026' (item 1 of transactions): restored with its description cut to 500 "
                    "characters"}));
  // Row counts are compared here, not contents, since the three cut texts differ from the source
  // by design.
  for (const auto& table : backup_tables())
    EXPECT_EQ(stored_rows(restored, table).size(), stored_rows(old_budget, table).size()) << table;
  restored.with_connection([&](database::Connection& c) {
    EXPECT_EQ(repo::get_account(c, long_account).name, times(500, "\u00c4"));
    EXPECT_EQ(repo::get_account(c, long_account).balance, dec("5"));
    // Four characters to a piece, so 125 pieces make exactly 500.
    EXPECT_EQ(repo::get_category(c, long_category).name, times(125, "Hob\u00ff"));
    // 55 pieces of nine characters give 495, and five more reach 500. The last one kept takes four
    // bytes, so a cut counted in bytes would fall elsewhere.
    EXPECT_EQ(repo::get_transaction(c, long_description).description,
              times(55, "Pay \xf0\x9f\x92\xb6 day") + "Pay \xf0\x9f\x92\xb6");
  });
}

}  // namespace
}  // namespace vk::services::testing
