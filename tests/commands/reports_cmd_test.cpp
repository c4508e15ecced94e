// The report commands over a stored budget.
#include <gtest/gtest.h>

#include "database/repository/accounts_store.h"
#include "planning_fixture.h"

namespace vk::commands {
namespace {

using models::TransactionType;
using testing::day;
using testing::money;
using testing::OpenBudget;
using testing::OrderedJson;

// Two active accounts, one inactive, and movements before, inside and after
// the period 2025-02-01 .. 2025-02-06, including a transfer between the
// active accounts, a split purchase and a row on the inactive account
// outside the period.
struct History {
  OpenBudget b;
  std::string checking, savings, closed, food;

  // Amounts are chosen so that each wrong way of counting shows up in a total. Changing one means
  // recomputing the figures in the cash flow and spending tests, which are written out by hand.
  History() {
    checking = b.add_account("Checking", "1000.00");
    savings = b.add_account("Savings", "250");
    closed = b.add_account("Closed", "75", /*active=*/false);
    food = b.add_category("Food");
    b.add_tx(checking, TransactionType::Income, "300", "2025-01-20", "Pay");
    b.add_tx(checking, TransactionType::Expense, "45.10", "2025-02-02", "Market", food);
    b.add_tx(checking, TransactionType::Income, "1200.00", "2025-02-03", "Pay");
    // Both halves of the transfer have the same type, amount and date; they differ in account and
    // description. Neither may count as income or expense in the reports.
    b.add_tx(checking, TransactionType::Transfer, "200", "2025-02-03", "Transfer to Savings");
    b.add_tx(savings, TransactionType::Transfer, "200", "2025-02-03", "Transfer from Checking");
    b.add_tx(savings, TransactionType::Expense, "12.5", "2025-02-05", "Bus");
    // A split purchase is one parent row of 80 plus parts of 50 and 30. The category sits on the
    // parts alone, and counting the parent as well would make the purchase 160. The parent is
    // stored first because the parts refer to its id.
    models::Transaction parent = models::Transaction::create(
        checking, TransactionType::Expense, money("80"), day("2025-02-05"), "Store");
    parent.is_split = true;
    b.add_tx(parent);
    for (const char* amount : {"50", "30"}) {
      models::Transaction part = models::Transaction::create(
          checking, TransactionType::Expense, money(amount), day("2025-02-05"), "Store part");
      part.parent_transaction_id = parent.id;
      part.category_id = food;
      b.add_tx(part);
    }
    // Dated after 2025-02-06, so the cash flow test must not see it, while a spending query
    // without an end date must.
    b.add_tx(checking, TransactionType::Expense, "99.99", "2025-02-20", "Later");
    b.add_tx(closed, TransactionType::Expense, "5", "2025-03-01", "Closed account");
  }

  // The active accounts' total as the store derives it with every row dated
  // after `d` taken away (inside a savepoint that is rolled back).
  models::Decimal stored_total_at_end_of(const std::string& d) {
    // An independent way to get the figure the report claims: later rows are deleted and the
    // accounts are read again, so the expected value does not come from the report's own
    // arithmetic.
    return b.with_db([&](database::Connection& c) {
      c.execute_batch("SAVEPOINT probe");
      // Split parts go before their parents, so no part is left pointing at a deleted row between
      // the two statements. Dates are ISO text, so comparing them as strings orders them by day.
      auto drop = c.prepare(
          "DELETE FROM transactions WHERE date > ?1 AND parent_transaction_id IS NOT NULL");
      drop.bind(1, d);
      drop.run();
      auto rest = c.prepare("DELETE FROM transactions WHERE date > ?1");
      rest.bind(1, d);
      rest.run();
      models::Decimal total;
      for (const auto& a : database::repository::get_all_accounts(c)) total += a.balance;
      // ROLLBACK TO undoes the deletes but leaves the savepoint open; RELEASE then closes it. Both
      // are needed because the helper runs once for each day and must find the full history every
      // time.
      c.execute_batch("ROLLBACK TO probe");
      c.execute_batch("RELEASE probe");
      return total;
    });
  }
};

// Checks the period's totals by hand and each day's balance against the one the store derives.
TEST(CashFlowReportCommand, DailyBalancesAreTheAccountBalancesOfThoseDays) {
  History h;
  OrderedJson r =
      h.b.app.ok("get_cash_flow_report", {{"startDate", "2025-02-01"}, {"endDate", "2025-02-06"}});
  EXPECT_EQ(r["period_start"], "2025-02-01");
  EXPECT_EQ(r["period_end"], "2025-02-06");
  EXPECT_EQ(r["total_income"], "1200.00");
  EXPECT_EQ(r["total_expenses"], "137.60");  // 45.10 + 12.5 + 50 + 30; the split parent not
  // 1200.00 - 137.60; the two transfer rows leave it unchanged.
  EXPECT_EQ(r["net_cash_flow"], "1062.40");
  // Food is 45.10 + 50 + 30 = 125.10. The other entry is the bus fare of 12.5, which has no
  // category, and the larger total comes first.
  ASSERT_EQ(r["expenses_by_category"].size(), 2u);
  EXPECT_EQ(r["expenses_by_category"][0]["category_name"], "Food");
  EXPECT_EQ(r["expenses_by_category"][0]["total"], "125.10");

  const auto& daily = r["daily_balances"];
  ASSERT_EQ(daily.size(), 6u);
  for (const auto& entry : daily) {
    const std::string d = entry["date"];
    // Compared as decimals rather than text, so the number of decimal places written does not
    // decide the result.
    EXPECT_EQ(money(entry["balance"].get<std::string>().c_str()), h.stored_total_at_end_of(d)) << d;
  }
  EXPECT_EQ(daily[0]["balance"], "1550.00");  // 1000 + 250 + 300: the inactive account left out
  EXPECT_EQ(daily[0]["income"], "0");
  EXPECT_EQ(daily[2]["income"], "1200.00");
  // The transfer out of Checking falls on this day, 2025-02-03, and still adds no expense.
  EXPECT_EQ(daily[2]["expenses"], "0");
  // Nothing is dated 2025-02-06, so the balance of the day before is carried over.
  EXPECT_EQ(daily[5]["balance"], daily[4]["balance"]);
}

TEST(CashFlowReportCommand, AnEmptyOrBackwardPeriod) {
  OpenBudget b;
  b.add_account("Checking", "10");
  OrderedJson r =
      b.app.ok("get_cash_flow_report", {{"startDate", "2025-01-30"}, {"endDate", "2025-02-01"}});
  EXPECT_EQ(r["total_income"], "0");
  EXPECT_TRUE(r["income_by_category"].empty());
  // Both ends count: 30 January, 31 January and 1 February, each listed although nothing happened
  // on them.
  ASSERT_EQ(r["daily_balances"].size(), 3u);
  EXPECT_EQ(r["daily_balances"][2]["balance"], "10");
  // An end before the start is answered with an empty list of days, not with an error.
  r = b.app.ok("get_cash_flow_report", {{"startDate", "2025-02-02"}, {"endDate", "2025-02-01"}});
  EXPECT_TRUE(r["daily_balances"].empty());
}

TEST(SpendingByCategoryCommand, DatesBoundTheRangeOnlyWhereGiven) {
  History h;
  // Collects the reply into a map by category name, so these checks do not depend on the order of
  // the list.
  auto totals = [&](testing::Json args) {
    std::map<std::string, std::string> out;
    for (const auto& s : h.b.app.ok("get_spending_by_category", args))
      out[s["category_name"]] = s["total"];
    return out;
  };
  using M = std::map<std::string, std::string>;
  // Uncategorized is 12.5 + 99.99 + 5: unlike the daily balances, this command also counts the row
  // on the inactive account.
  EXPECT_EQ(totals({}), (M{{"Food", "125.10"}, {"Uncategorized", "117.49"}}));
  // The start day itself is included: the parts of 50 and 30 and the bus fare are all dated
  // 2025-02-05.
  EXPECT_EQ(totals({{"startDate", "2025-02-05"}}),
            (M{{"Food", "80"}, {"Uncategorized", "117.49"}}));
  EXPECT_EQ(totals({{"endDate", "2025-02-04"}}), (M{{"Food", "45.10"}}));
  // These two days hold just income and transfers, so no category appears, not even with a zero.
  EXPECT_EQ(totals({{"startDate", "2025-02-03"}, {"endDate", "2025-02-04"}}), M{});
  EXPECT_EQ(totals({{"startDate", nullptr}, {"endDate", nullptr}}), totals({}));
}

TEST(MonthlyTrendsCommand, TwelveMonthsUnlessToldOtherwise) {
  OpenBudget b;
  const std::string acc = b.add_account("Checking");
  for (int m = 1; m <= 14; ++m) {
    // Month 9 gives "2023-09-15" and month 13 wraps to "2024-01-15"; the zero is added by hand
    // because to_string does not pad.
    const std::string date = (m <= 12 ? "2023-" : "2024-") +
                             std::string(((m - 1) % 12 + 1) < 10 ? "0" : "") +
                             std::to_string((m - 1) % 12 + 1) + "-15";
    b.add_tx(acc, TransactionType::Expense, "10", date.c_str(), "Thing");
  }
  b.add_tx(acc, TransactionType::Income, "25", "2024-02-01", "Pay");

  OrderedJson all = b.app.ok("get_monthly_trends");
  // Of the fourteen months with rows the newest twelve are kept, oldest first, so January and
  // February 2023 drop out.
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(all[0]["month"], "Mar");
  EXPECT_EQ(all[0]["year"], 2023);
  EXPECT_EQ(all[11]["month"], "Feb");
  EXPECT_EQ(all[11]["year"], 2024);
  // Income of 25 less the expense of 10 in February 2024.
  EXPECT_EQ(all[11]["net"], "15");
  EXPECT_EQ(b.app.ok("get_monthly_trends", {{"months", nullptr}}).size(), 12u);
  EXPECT_TRUE(b.app.ok("get_monthly_trends", {{"months", 0}}).empty());
  // Asking for more months than have rows adds no empty ones.
  EXPECT_EQ(b.app.ok("get_monthly_trends", {{"months", 100}}).size(), 14u);
}

}  // namespace
}  // namespace vk::commands
