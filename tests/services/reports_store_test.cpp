// The reports read from a real store: what each loads decides the figures.
#include "services/reports_store.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/db_support.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transactions_store.h"
#include "reports_support.h"
#include "services/budget_status_store.h"

namespace vk::services {
namespace {

using namespace testing;
namespace repo = database::repository;

// GoogleTest builds a new fixture for each test, so the budgets one test adds are not seen by the
// others.
class StoredReports : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.with_connection([&](database::Connection& c) {
      auto account = [&](const char* id, const char* name, const char* starting) {
        auto a = models::Account::create(name, models::AccountType::Checking);
        // The id is overwritten so that the transactions below can name the account by a fixed
        // text.
        a.id = id;
        a.starting_balance = dec(starting);
        repo::create_account(c, a);
      };
      account("chk", "Checking", "1000.00");
      account("sav", "Savings", "0");
      account("old", "Old", "500");
      // Deleted before its income row is added further down. That 999 still counts in the monthly
      // trends, while the account's starting 500 stays out of the balances.
      repo::delete_account(c, "old");
      for (auto cat : {category("food", "Food", "#22c55e"), category("gone", "Gone", "#000000")})
        repo::create_category(c, cat);
      // The 5 spent under this category must survive its removal, reported as "Unknown" and no
      // longer as "Gone".
      repo::delete_category(c, "gone");

      auto add = [&](models::Transaction t) { repo::create_transaction(c, t); };
      add(tx(kIncome, "200", "2024-01-05", std::nullopt, "chk", "Salary"));
      add(tx(kIncome, "999", "2024-01-20", std::nullopt, "old", "Old income"));
      add(tx(kExpense, "50", "2024-01-10", "food", "chk", "Groceries"));
      add(tx(kExpense, "5", "2024-01-11", "gone", "chk", "Gone"));
      // The two sides of one transfer, both of type transfer. Neither adds to income or expenses,
      // and the total balance on the 12th stays at 1145.00.
      add(tx(kTransfer, "75", "2024-01-12", std::nullopt, "chk", "Transfer to Savings"));
      add(tx(kTransfer, "75", "2024-01-12", std::nullopt, "sav", "Transfer from Checking"));
      // The parent is stored before the part, which points to it by id. add takes a copy, so
      // parent.id can still be read afterwards.
      auto parent = split_parent(tx(kExpense, "100", "2024-01-15", "food", "chk", "Market"));
      add(parent);
      auto part = tx(kExpense, "100", "2024-01-15", "food", "chk", "Market");
      part.parent_transaction_id = parent.id;
      add(part);
      add(tx(kExpense, "25", "2024-02-01", "food", "chk", "Later"));
    });
  }

  // Members are built in this order and destroyed in reverse, so the folder exists before the
  // database opens in it and outlives the database.
  database::testing::TempDir dir_;
  database::Database db_{dir_ / "vornkettle.db"};
};

TEST_F(StoredReports, CashFlowBalancesAreThoseOfEachDay) {
  // Today the active accounts hold 1000 + 200 - 50 - 5 - 100 - 25 = 1020.00.
  const auto r = db_.with_connection([](database::Connection& c) {
    // Both end days are included, which gives seven balances. From 1200.00 they fall by 50 on the
    // 10th, 5 on the 11th and 100 on the 15th, ending at 1045.00; the 25 of February comes later.
    return load_cash_flow_report(c, day("2024-01-10"), day("2024-01-16"));
  });
  std::vector<std::string> balances;
  for (const auto& d : r.daily_balances) balances.push_back(d.balance.to_string());
  // 1200.00 before the 10th; the old account's income is outside the period.
  EXPECT_EQ(balances, (std::vector<std::string>{"1150.00", "1145.00", "1145.00", "1145.00",
                                                "1145.00", "1045.00", "1045.00"}));
  EXPECT_EQ(r.total_expenses.to_string(), "155");
  ASSERT_EQ(r.expenses_by_category.size(), 2u);
  EXPECT_EQ(r.expenses_by_category[1].category_name, "Unknown");
}

TEST_F(StoredReports, SpendingAndTrends) {
  const auto [spending, trends] = db_.with_connection([](database::Connection& c) {
    // No end date leaves the period open, so food is 100 + 25. The 50 of the 10th falls one day
    // before the start.
    return std::pair(load_spending_by_category(c, day("2024-01-11"), std::nullopt),
                     load_monthly_trends(c, 12));
  });
  ASSERT_EQ(spending.size(), 2u);
  EXPECT_EQ(spending[0].category_id, "food");
  EXPECT_EQ(spending[0].total.to_string(), "125");  // the split counted once
  EXPECT_EQ(spending[1].category_id, "gone");
  ASSERT_EQ(trends.size(), 2u);
  // Income is 200 + 999, with the deleted account's row included; expenses are 50 + 5 + 100,
  // giving a net of 1044.
  EXPECT_EQ(json_of(trends[0]),
            R"({"month":"Jan","year":2024,"income":"1199","expenses":"155","net":"1044"})");
}

TEST_F(StoredReports, BudgetStatusesFromOneQuery) {
  db_.with_connection([](database::Connection& c) {
    repo::create_budget(c, budget("food", "100", models::BudgetPeriod::Weekly));
    auto monthly = budget("gone", "10", models::BudgetPeriod::Monthly);
    monthly.name = "A monthly";  // listed first: budgets come by name
    repo::create_budget(c, monthly);
  });
  // The day is passed in, so the periods do not depend on the clock. 16 January 2024 is a Tuesday
  // and its week starts on Monday the 15th, which leaves the 50 spent on the 10th out of the
  // weekly budget.
  const auto statuses = db_.with_connection(
      [](database::Connection& c) { return load_budget_statuses(c, day("2024-01-16")); });
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0].category_name, "Unknown");  // deactivated, still counted
  EXPECT_EQ(statuses[0].spent.to_string(), "5");
  EXPECT_EQ(statuses[1].period_start.to_string(), "2024-01-15");
  EXPECT_EQ(statuses[1].spent.to_string(), "100");  // the part, not its parent too
}

}  // namespace
}  // namespace vk::services
