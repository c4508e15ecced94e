/*
 * Checks how transactions are summed into one row per calendar month and how the list is cut to
 * the latest months. Rows are passed in newest first or shuffled, while the result must run from
 * oldest to newest. Full records are compared as JSON text, and longer lists by their first and
 * last labels and by rising month order.
 */
#include <gtest/gtest.h>

#include "reports_support.h"
#include "services/reports.h"

namespace vk::services {
namespace {

using namespace testing;

std::string label(const MonthlyTrend& t) { return t.month + " " + std::to_string(t.year); }

TEST(MonthlyTrends, EmptyInputGivesNoMonths) {
  EXPECT_TRUE(calculate_monthly_trends({}, 12).empty());
}

// December nets 1000.00 - 300 = 700.00 and January 50 - 80.25 = -30.25, without the split parent's
// 1000. February has just a transfer, yet still gets a row of zeros.
TEST(MonthlyTrends, SumsPerMonthInCalendarOrder) {
  // Given newest first, as the store lists them.
  const std::vector<models::Transaction> rows = {
      tx(kTransfer, "500", "2024-02-10"),  // a month of transfers only
      tx(kExpense, "80.25", "2024-01-20"),
      tx(kIncome, "50", "2024-01-02"),
      split_parent(tx(kExpense, "1000", "2024-01-02")),
      tx(kExpense, "300", "2023-12-31"),
      tx(kIncome, "1000.00", "2023-12-01"),
  };
  const auto trends = calculate_monthly_trends(rows, 12);
  ASSERT_EQ(trends.size(), 3u);
  EXPECT_EQ(json_of(trends[0]),
            R"({"month":"Dec","year":2023,"income":"1000.00","expenses":"300","net":"700.00"})");
  EXPECT_EQ(json_of(trends[1]),
            R"({"month":"Jan","year":2024,"income":"50","expenses":"80.25","net":"-30.25"})");
  EXPECT_EQ(json_of(trends[2]),
            R"({"month":"Feb","year":2024,"income":"0","expenses":"0","net":"0"})");
}

TEST(MonthlyTrends, KeepsTheLatestMonths) {
  // 14 months with rows: 2023-01 .. 2024-02, shuffled.
  std::vector<models::Transaction> rows;
  // Each i counts months from January 2023: 13 gives year 2023 + 1 and month 13 % 12 + 1 = 2, so
  // February 2024.
  for (int i : {5, 0, 13, 7, 2, 11, 1, 9, 3, 12, 4, 8, 6, 10}) {
    int year = 2023 + i / 12;
    unsigned month = static_cast<unsigned>(i % 12) + 1;
    rows.push_back(tx(kExpense, "1", models::Date::from_ymd(year, month, 15)->to_string()));
  }
  struct Case {
    uint64_t months;
    size_t count;
    const char* first;
  };
  // The cut drops the oldest months: 12 of 14 leaves out January and February 2023. Asking for
  // more than exist returns all 14.
  const Case cases[] = {{0, 0, ""},
                        {1, 1, "Feb 2024"},
                        {12, 12, "Mar 2023"},
                        {14, 14, "Jan 2023"},
                        {100, 14, "Jan 2023"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.months);
    const auto trends = calculate_monthly_trends(rows, c.months);
    ASSERT_EQ(trends.size(), c.count);
    // An empty list has no front or back to read.
    if (c.count == 0) continue;
    EXPECT_EQ(label(trends.front()), c.first);
    EXPECT_EQ(label(trends.back()), "Feb 2024");
    // Year * 12 + month rises by one across a year's end: December 2023 gives 24288 and January
    // 2024 gives 24289.
    for (size_t i = 1; i < trends.size(); ++i)
      EXPECT_LT(trends[i - 1].year * 12 + month_to_num(trends[i - 1].month),
                trends[i].year * 12 + month_to_num(trends[i].month));
  }
}

}  // namespace
}  // namespace vk::services
