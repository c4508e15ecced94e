/*
 * Checks the cash flow report: totals, shares by category and a running balance for each day of a
 * period. The opening balance is handed to calculate_cash_flow, and opening_balance derives it
 * from the accounts' present balances and the rows dated from the start of the period on. The two
 * must be given the same start day, or the movements between the two days would be missed or
 * counted twice. Amounts are compared as text to fix their scale too.
 */
#include <gtest/gtest.h>

#include "models/account.h"
#include "reports_support.h"
#include "services/reports.h"

namespace vk::services {
namespace {

using namespace testing;

// Rows without a category are not covered by this list; the report puts them under the id
// "uncategorized".
const std::vector<models::Category> kCategories = {category("pay", "Salary", "#10b981"),
                                                   category("food", "Food", "#22c55e")};

// date: balance income expenses
std::vector<std::string> days_of(const CashFlowReport& r) {
  // One line of text per day lets a test compare the whole run at once and shows the differing day
  // when it fails.
  std::vector<std::string> out;
  for (const auto& d : r.daily_balances)
    out.push_back(d.date.to_string() + ": " + d.balance.to_string() + " " + d.income.to_string() +
                  " " + d.expenses.to_string());
  return out;
}

// A day without rows still gets an entry. The period crosses the end of February in a leap year,
// so 29 February must appear, and the balance keeps the scale of the opening 250.00.
TEST(CashFlow, NoTransactionsKeepsTheOpeningEveryDay) {
  const auto r =
      calculate_cash_flow({}, kCategories, day("2024-02-28"), day("2024-03-01"), dec("250.00"));
  EXPECT_EQ(r.total_income.to_string(), "0");
  EXPECT_EQ(r.total_expenses.to_string(), "0");
  EXPECT_EQ(r.net_cash_flow.to_string(), "0");
  EXPECT_TRUE(r.income_by_category.empty());
  EXPECT_TRUE(r.expenses_by_category.empty());
  EXPECT_EQ(days_of(r),
            (std::vector<std::string>{"2024-02-28: 250.00 0 0", "2024-02-29: 250.00 0 0",
                                      "2024-03-01: 250.00 0 0"}));
}

// The first day gives 1000 + 100 - 30 = 1070, the second has no rows and carries it on, and the
// third takes off 12.5 + 7.5 = 20.0 to reach 1050.0. Rows just before and just after the period
// test both ends.
TEST(CashFlow, DailyBalancesAndTotals) {
  const std::vector<models::Transaction> rows = {
      tx(kExpense, "5", "2024-02-29", "food"),  // before the period
      tx(kIncome, "100", "2024-03-01", "pay"),
      tx(kExpense, "30", "2024-03-01", "food"),
      tx(kTransfer, "400", "2024-03-01"),  // moves neither totals nor balances
      split_parent(tx(kExpense, "20", "2024-03-03", "food")),
      tx(kExpense, "12.5", "2024-03-03", "food"),  // the split's parts
      tx(kExpense, "7.5", "2024-03-03"),
      tx(kIncome, "9", "2024-03-04", "pay"),  // after the period
  };
  const auto r =
      calculate_cash_flow(rows, kCategories, day("2024-03-01"), day("2024-03-03"), dec("1000"));
  EXPECT_EQ(days_of(r), (std::vector<std::string>{"2024-03-01: 1070 100 30", "2024-03-02: 1070 0 0",
                                                  "2024-03-03: 1050.0 0 20.0"}));
  EXPECT_EQ(r.total_income.to_string(), "100");
  EXPECT_EQ(r.total_expenses.to_string(), "50.0");
  EXPECT_EQ(r.net_cash_flow.to_string(), "50.0");
  ASSERT_EQ(r.income_by_category.size(), 1u);
  EXPECT_DOUBLE_EQ(r.income_by_category[0].percentage, 100.0);
  ASSERT_EQ(r.expenses_by_category.size(), 2u);
  EXPECT_EQ(r.expenses_by_category[0].category_id, "food");
  // 30 + 12.5 = 42.5 out of 50.0 spent is 85 %. The other 7.5 has no category and comes second,
  // being smaller.
  EXPECT_EQ(r.expenses_by_category[0].total.to_string(), "42.5");
  EXPECT_DOUBLE_EQ(r.expenses_by_category[0].percentage, 85.0);
  EXPECT_EQ(r.expenses_by_category[1].category_id, "uncategorized");

  const auto json = models::encode(r);
  // The order of the members is part of the check, so the names are collected in the order in
  // which they are written.
  std::vector<std::string> keys;
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"period_start", "period_end", "total_income",
                                            "total_expenses", "net_cash_flow", "income_by_category",
                                            "expenses_by_category", "daily_balances"}));
  // Entry 1 is the day without rows: it is written in full, with zero amounts, not left out.
  EXPECT_EQ(json["daily_balances"][1].dump(),
            R"({"date":"2024-03-02","balance":"1070","income":"0","expenses":"0"})");
}

// A period that ends before it starts yields an empty report. The row of 2 March lies between the
// two dates and would be counted if they were swapped.
TEST(CashFlow, PeriodEdges) {
  const auto reversed = calculate_cash_flow({tx(kIncome, "1", "2024-03-02")}, kCategories,
                                            day("2024-03-05"), day("2024-03-01"), dec("10"));
  EXPECT_TRUE(reversed.daily_balances.empty());
  EXPECT_EQ(reversed.total_income.to_string(), "0");

  // The last day of the calendar has no day after it; the report still ends there.
  const auto last = calculate_cash_flow({tx(kIncome, "1", "9999-12-31")}, kCategories,
                                        day("9999-12-30"), day("9999-12-31"), dec("10"));
  EXPECT_EQ(days_of(last), (std::vector<std::string>{"9999-12-30: 10 0 0", "9999-12-31: 11 1 0"}));
}

// Checking (starting 1000) and Savings (starting 0) are active; Old is not.
// The daily balances must be the real combined balance of the active
// accounts on each day, whatever happened after the period.
TEST(CashFlow, OpeningBalanceIsTheBalanceAtThePeriodStart) {
  auto checking = models::Account::create("Checking", models::AccountType::Checking);
  auto savings = models::Account::create("Savings", models::AccountType::Savings);
  // Fixed ids, because the rows below refer to the accounts by them.
  checking.id = "chk";
  savings.id = "sav";
  // A transfer takes its direction from its description: "Transfer to" leaves the account and
  // "Transfer from" arrives. The row of 33 has neither wording, so it must not change a balance.
  const std::vector<models::Transaction> rows = {
      tx(kIncome, "200.00", "2024-01-05", "pay", "chk", "Salary"),
      tx(kIncome, "999", "2024-01-03", std::nullopt, "old", "Old account"),
      tx(kExpense, "50", "2024-01-10", "food", "chk", "Groceries"),
      tx(kTransfer, "75", "2024-01-12", std::nullopt, "chk", "Transfer to Savings"),
      tx(kTransfer, "75", "2024-01-12", std::nullopt, "sav", "Transfer from Checking"),
      tx(kTransfer, "33", "2024-01-12", std::nullopt, "chk", "moved by hand"),  // moves nothing
      split_parent(tx(kExpense, "100", "2024-01-15", "food", "chk", "Market")),
      tx(kExpense, "60", "2024-01-15", "food", "chk", "Market"),
      tx(kExpense, "40", "2024-01-15", std::nullopt, "chk", "Market"),
      tx(kExpense, "25", "2024-02-01", "food", "chk", "After the period"),
  };
  // The present balances, with later rows already in them: 950.00 in Checking and 75 in Savings.
  // The split counts once, as 100, and the transfer of 33 is absent because it moves nothing.
  checking.balance = dec("1000") + dec("200.00") - dec("50") - dec("75") - dec("100") - dec("25");
  savings.balance = dec("75");
  const std::vector<models::Account> active = {checking, savings};

  struct Case {
    const char* start;
    const char* opening;
  };
  // Each opening equals the present total of 1025.00 with the rows from that day on taken back.
  // For 2024-01-13 that is 1025.00 + 25 + 60 + 40 = 1150.00.
  const Case cases[] = {
      {"2024-01-01", "1000.00"},  // before every row: the starting balances
      {"2024-01-06", "1200.00"},
      {"2024-01-13", "1150.00"},
      {"2024-02-02", "1025.00"},  // after every row: today's balances
  };
  for (const auto& c : cases)
    EXPECT_EQ(opening_balance(active, rows, day(c.start)).to_string(), c.opening) << c.start;

  const auto start = day("2024-01-06");
  const auto r = calculate_cash_flow(rows, kCategories, start, day("2024-01-31"),
                                     opening_balance(active, rows, start));
  // Entry 0 is the start day, so the number of days from it is the index: 2024-01-15 is entry 9.
  // The date must lie within the period, as the index is not checked.
  auto balance_on = [&](const char* d) {
    return r.daily_balances[static_cast<size_t>(start.days_until(day(d)))].balance.to_string();
  };
  EXPECT_EQ(balance_on("2024-01-06"), "1200.00");
  EXPECT_EQ(balance_on("2024-01-10"), "1150.00");
  EXPECT_EQ(balance_on("2024-01-12"), "1150.00");  // the transfer between them nets out
  EXPECT_EQ(balance_on("2024-01-15"), "1050.00");
  EXPECT_EQ(balance_on("2024-01-31"), "1050.00");
}

// With nothing to take back, the opening is the balance as it stands. A row of an account that is
// not in the list adds nothing, so no accounts give "0".
TEST(CashFlow, AccountsWithoutLaterRowsOpenAtTheirBalance) {
  auto a = models::Account::create("A", models::AccountType::Cash);
  a.balance = dec("12.34");
  EXPECT_EQ(opening_balance({a}, {}, day("2024-01-01")).to_string(), "12.34");
  EXPECT_EQ(opening_balance({}, {tx(kIncome, "5", "2024-01-02")}, day("2024-01-01")).to_string(),
            "0");
}

}  // namespace
}  // namespace vk::services
