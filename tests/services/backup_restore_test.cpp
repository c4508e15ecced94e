// Restores that keep every balance readable and lose nothing to a cycle of
// category parents, and backups that never need a balance.
#include <gtest/gtest.h>

#include <string>

#include "backup_support.h"
#include "database/database.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/category.h"
#include "models/transaction.h"
#include "services/backup.h"

namespace vk::services::backup {
namespace {

namespace repo = database::repository;
using database::Connection;
using models::Json;
using vk::services::testing::TempFolder;

const std::string kMax = "79228162514264337593543950335";

class BackupRestore : public ::testing::Test {
 protected:
  // The restore's failure text, or "" when it collected no message.
  std::string restore(const BackupData& data) {
    return target_.with_connection([&](Connection& c) -> std::string {
      try {
        restore_backup(c, data);
        return "";
      } catch (const database::DatabaseError& e) {
        return e.what();
      }
    });
  }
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
    source_.with_connection([&](Connection& c) { repo::create_account(c, a); });
    return a;
  }
  Json transaction(const models::Account& a, const std::string& amount,
                   const std::string& description) {
    auto t = models::Transaction::create(a.id, models::TransactionType::Income,
                                         *models::Decimal::parse(amount),
                                         *models::Date::parse("2024-01-01"), description);
    return models::encode_sorted(t);
  }

  TempFolder dir_;
  database::Database source_{dir_.path() / "source.db"};
  database::Database target_{dir_.path() / "target.db"};
};

TEST_F(BackupRestore, RowsThatWouldMakeABalanceUnreadableAreRefusedOneByOne) {
  const models::Account a = account("Eight", "8");
  BackupData data = create_backup(source_);
  data.transactions = {transaction(a, "0.0000000000000000000000000001", "tiny"),
                       transaction(a, "2", "two"), transaction(a, kMax, "huge")};
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 2 errors: Transaction 'tiny': Invalid data: this "
            "would put the account's balance outside the range of money amounts; Transaction "
            "'huge': Invalid data: this would put the account's balance outside the range of "
            "money amounts");
  EXPECT_EQ(target_.with_connection(
                [&](Connection& c) { return repo::get_account(c, a.id).balance.to_string(); }),
            "10");
}

TEST_F(BackupRestore, ABackupIsMadeWhateverTheBalances) {
  // Older data: two rows that no write of the program accepts any more.
  const models::Account broken = account("Broken", "1");
  const models::Account fine = account("Fine", "3");
  source_.with_connection([&](Connection& c) {
    for (const char* amount : {"79228162514264337593543950335", "1"})
      repo::create_transaction(
          c, models::Transaction::create(broken.id, models::TransactionType::Income,
                                         *models::Decimal::parse(amount),
                                         *models::Date::parse("2024-01-01"), "old"));
    EXPECT_THROW(repo::get_all_accounts(c), database::DatabaseError);
  });
  BackupData data = create_backup(source_);
  ASSERT_EQ(data.accounts.size(), 2u);
  EXPECT_EQ(data.accounts[0]["name"], "Broken");
  EXPECT_EQ(data.accounts[0]["balance"], "1");  // its starting balance: nothing else fits
  EXPECT_EQ(data.accounts[1]["balance"], "3");
  EXPECT_EQ(data.transactions.size(), 2u);
}

TEST_F(BackupRestore, ACycleOfCategoryParentsIsBrokenAndNothingIsLost) {
  models::Category x = models::Category::create("X", models::CategoryType::Expense, "#111111");
  models::Category y = models::Category::create("Y", models::CategoryType::Expense, "#222222");
  models::Category z = models::Category::create("Z", models::CategoryType::Expense, "#333333");
  y.parent_id = x.id;
  z.parent_id = y.id;
  const models::Account a = account("A", "0");
  source_.with_connection([&](Connection& c) {
    repo::create_category(c, x);
    repo::create_category(c, y);
    repo::create_category(c, z);
    // As an older program let happen: X inside its own subcategory.
    database::Statement st = c.prepare("UPDATE categories SET parent_id = ?1 WHERE id = ?2");
    st.bind(1, y.id).bind(2, x.id);
    st.run();
    auto t = models::Transaction::create(a.id, models::TransactionType::Expense,
                                         *models::Decimal::parse("4"),
                                         *models::Date::parse("2024-01-01"), "in Y");
    t.category_id = y.id;
    repo::create_transaction(c, t);
  });
  BackupData data = create_backup(source_);
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 1 errors: Category 'X': restored without its "
            "parent, which would have made it its own subcategory");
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
  self.parent_id = self.id;
  data.categories.push_back(models::encode_sorted(self));
  EXPECT_EQ(restore(data),
            "Invalid data: Backup imported with 1 errors: Category 'Self': restored without its "
            "parent, which would have made it its own subcategory");
  target_.with_connection(
      [&](Connection& c) { EXPECT_EQ(repo::get_category(c, self.id).parent_id, std::nullopt); });
}

}  // namespace
}  // namespace vk::services::backup
