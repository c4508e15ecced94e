/*
 * Checks the period a budget covers on a given day and the spending counted against it.
 * budget_period yields the first and last day, both included; calculate_budget_status adds up the
 * matching expenses between them and derives the remainder, the percentage and the over-budget
 * flag. The tests go from the dates alone to single budgets and then to several budgets worked out
 * in one pass, which must agree with each budget taken alone. Amounts are compared as text or
 * JSON, so their scale counts as well as their value.
 */
#include <gtest/gtest.h>

#include "reports_support.h"
#include "services/analysis_error.h"
#include "services/budget_status.h"

namespace vk::services {
namespace {

using namespace testing;
using models::BudgetPeriod;

// "travel" and "none", used by budgets below, are left out on purpose. "food-out" has its own
// spending, which must stay apart from that of "food".
const std::vector<models::Category> kCategories = {category("food", "Food", "#22c55e"),
                                                   category("food-out", "Eating out", "#f97316")};

TEST(BudgetPeriod, ContainsTheAsOfDay) {
  struct Case {
    BudgetPeriod period;
    const char* as_of;
    const char* first;
    const char* last;
  };
  // Weeks run from Monday to Sunday, even across a year end. Blocks before the start need rounding
  // down: 2023-12-10 is 22 days before 2024-01-01, which is block -2 and starts on 2023-12-04.
  // Rounding towards zero would give block -1, starting on 2023-12-18, after the day asked for.
  const Case cases[] = {
      {BudgetPeriod::Weekly, "2024-03-10", "2024-03-04", "2024-03-10"},  // a Sunday
      {BudgetPeriod::Weekly, "2024-03-11", "2024-03-11", "2024-03-17"},  // a Monday
      {BudgetPeriod::Weekly, "2024-12-31", "2024-12-30", "2025-01-05"},
      // Blocks of 14 days counted from the start, 2024-01-01, both ways.
      {BudgetPeriod::Biweekly, "2024-01-01", "2024-01-01", "2024-01-14"},
      {BudgetPeriod::Biweekly, "2024-01-14", "2024-01-01", "2024-01-14"},
      {BudgetPeriod::Biweekly, "2024-01-20", "2024-01-15", "2024-01-28"},
      {BudgetPeriod::Biweekly, "2023-12-31", "2023-12-18", "2023-12-31"},
      {BudgetPeriod::Biweekly, "2023-12-18", "2023-12-18", "2023-12-31"},
      {BudgetPeriod::Biweekly, "2023-12-10", "2023-12-04", "2023-12-17"},
      {BudgetPeriod::Monthly, "2024-02-10", "2024-02-01", "2024-02-29"},
      {BudgetPeriod::Monthly, "2023-02-28", "2023-02-01", "2023-02-28"},
      {BudgetPeriod::Quarterly, "2024-02-10", "2024-01-01", "2024-03-31"},
      {BudgetPeriod::Quarterly, "2024-04-01", "2024-04-01", "2024-06-30"},
      {BudgetPeriod::Quarterly, "2024-11-15", "2024-10-01", "2024-12-31"},
      {BudgetPeriod::Yearly, "2024-06-30", "2024-01-01", "2024-12-31"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(models::to_str(c.period)) + " " + c.as_of);
    const auto [first, last] = budget_period(budget("food", "100", c.period), day(c.as_of));
    EXPECT_EQ(first.to_string(), c.first);
    EXPECT_EQ(last.to_string(), c.last);
  }
}

// A period whose first or last day cannot be written is refused as a whole, not cut short at the
// edge of the calendar.
TEST(BudgetPeriod, PeriodOutsideTheCalendarIsRefused) {
  // 0000-01-01 is a Saturday: its week began in a year that cannot be written.
  try {
    budget_period(budget("food", "1", BudgetPeriod::Weekly), day("0000-01-01"));
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL() << "no refusal";
  } catch (const AnalysisError& e) {
    EXPECT_STREQ(e.what(),
                 "Date out of range: 0000-01-01 minus 5 days is outside the supported calendar "
                 "(0000-01-01 to 9999-12-31)");
  }
  // The block starting on 2024's later neighbour 9999-12-25 would end 13 days on, in the year
  // 10000, so this time it is the last day that cannot be written.
  EXPECT_THROW(
      budget_period(budget("food", "1", BudgetPeriod::Biweekly, "9999-12-25"), day("9999-12-31")),
      AnalysisError);
  // Calendar periods never leave the year of their day.
  EXPECT_EQ(budget_period(budget("food", "1", BudgetPeriod::Yearly), day("9999-12-31"))
                .second.to_string(),
            "9999-12-31");
}

// The rows that must not count are mostly 1000, far above the budget, so letting one in cannot go
// unnoticed. What remains is 20.25 + 9.75 + 20 = 50.00, a quarter of 200.00. Both edge days, the
// 1st and the 31st, are included.
TEST(BudgetStatus, CountsOnlyTheCategorysExpensesInThePeriod) {
  const std::vector<models::Transaction> rows = {
      tx(kExpense, "20.25", "2024-03-01", "food"),
      tx(kExpense, "9.75", "2024-03-31", "food"),
      tx(kExpense, "1000", "2024-02-29", "food"),      // before the period
      tx(kExpense, "1000", "2024-04-01", "food"),      // after it
      tx(kIncome, "1000", "2024-03-10", "food"),       // income never counts
      tx(kTransfer, "1000", "2024-03-10", "food"),     // nor transfers
      tx(kExpense, "1000", "2024-03-10", "food-out"),  // a sub-category is not its parent
      tx(kExpense, "1000", "2024-03-10"),              // no category
      split_parent(tx(kExpense, "40", "2024-03-15", "food")),
      tx(kExpense, "20", "2024-03-15", "food"),  // the split's parts
      tx(kExpense, "20", "2024-03-15", "food-out"),
  };
  const auto b = budget("food", "200.00", BudgetPeriod::Monthly);
  const auto s = calculate_budget_status(b, rows, kCategories, day("2024-03-20"));
  // Comparing the whole text fixes the order of the members and their form: amounts are strings
  // that keep their scale, while the percentage is a number.
  EXPECT_EQ(json_of(s), R"({"budget":)" + json_of(b) +
                            R"(,"category_name":"Food","category_color":"#22c55e","spent":"50.00",)"
                            R"("remaining":"150.00","percentage_used":25.0,)"
                            R"("period_start":"2024-03-01","period_end":"2024-03-31",)"
                            R"("is_over_budget":false})");
}

// Covers the borders of the over-budget test, which is strict: 100.00 spent of 100 is not over,
// 100.01 is.
TEST(BudgetStatus, AmountLimits) {
  struct Case {
    const char* amount;
    std::vector<const char*> spending;
    const char* spent;
    const char* remaining;
    double percentage;
    bool over;
  };
  // With a budget of 0 there is nothing to divide by, so the percentage is 0 although the budget
  // is overspent. The sum keeps the larger scale, so 60.00 + 40 gives "100.00".
  const Case cases[] = {
      {"0", {"12"}, "12", "-12", 0.0, true},                     // nothing allowed at all
      {"100", {"60.00", "40"}, "100.00", "0.00", 100.0, false},  // exactly spent is not over
      {"100", {"100.01"}, "100.01", "-0.01", 100.01, true},
      {"100", {}, "0", "100", 0.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + " spent " + c.spent);
    std::vector<models::Transaction> rows;
    for (const char* a : c.spending) rows.push_back(tx(kExpense, a, "2024-03-05", "food"));
    const auto s = calculate_budget_status(budget("food", c.amount, BudgetPeriod::Monthly), rows,
                                           kCategories, day("2024-03-05"));
    EXPECT_EQ(s.spent.to_string(), c.spent);
    EXPECT_EQ(s.remaining.to_string(), c.remaining);
    EXPECT_DOUBLE_EQ(s.percentage_used, c.percentage);
    EXPECT_EQ(s.is_over_budget, c.over);
  }
}

// The expense is dated in July and the day asked about is in January. It counts because the whole
// yearly period is summed, not just the part up to that day.
TEST(BudgetStatus, DeactivatedCategoryIsStillCounted) {
  // Only active categories are passed; "travel" was deactivated.
  const auto s = calculate_budget_status(budget("travel", "50", BudgetPeriod::Yearly),
                                         {tx(kExpense, "80", "2024-07-01", "travel")}, kCategories,
                                         day("2024-01-15"));
  // A category that is not in the list gets a fallback name and colour; the spending is still
  // found, as it is matched by id.
  EXPECT_EQ(s.category_name, "Unknown");
  EXPECT_EQ(s.category_color, "#6b7280");
  EXPECT_EQ(s.spent.to_string(), "80");
  EXPECT_TRUE(s.is_over_budget);
}

// Three budgets share the category "food" with different periods, so the single pass must credit
// one expense to several budgets at once.
TEST(BudgetStatus, ManyBudgetsInOnePassMatchEachAlone) {
  const std::vector<models::Budget> budgets = {
      budget("food", "50", BudgetPeriod::Weekly),
      budget("food", "300", BudgetPeriod::Monthly),
      budget("food-out", "80", BudgetPeriod::Biweekly, "2024-02-26"),
      budget("food", "3000", BudgetPeriod::Yearly),
      budget("none", "10", BudgetPeriod::Quarterly),
  };
  const std::vector<models::Transaction> rows = {
      tx(kExpense, "10", "2024-03-04", "food"),    tx(kExpense, "20", "2024-03-10", "food"),
      tx(kExpense, "30", "2024-03-11", "food"),    tx(kExpense, "40", "2024-01-02", "food"),
      tx(kExpense, "5", "2024-02-26", "food-out"), tx(kExpense, "6", "2024-03-11", "food-out"),
  };
  // 2024-03-08 is a Friday. Its week is 4 to 10 March, and the biweekly block counted from
  // 2024-02-26 also ends on 10 March, so the rows of 11 March fall outside both.
  const auto as_of = day("2024-03-08");
  const auto all = calculate_budget_statuses(budgets, rows, kCategories, as_of);
  ASSERT_EQ(all.size(), budgets.size());
  // Worked by hand, in the order of the budgets: 10 + 20 for the week, 30 more for the month, 5
  // for the block, 10 + 20 + 30 + 40 for the year, and nothing for "none".
  const char* spent[] = {"30", "60", "5", "100", "0"};
  for (size_t i = 0; i < budgets.size(); ++i) {
    SCOPED_TRACE(i);
    // Results must keep the order of the budgets, since the caller pairs them by position.
    EXPECT_EQ(all[i].budget.id, budgets[i].id);
    EXPECT_EQ(all[i].spent.to_string(), spent[i]);
    EXPECT_EQ(json_of(all[i]),
              json_of(calculate_budget_status(budgets[i], rows, kCategories, as_of)));
  }
  EXPECT_TRUE(calculate_budget_statuses({}, rows, kCategories, as_of).empty());
}

}  // namespace
}  // namespace vk::services
