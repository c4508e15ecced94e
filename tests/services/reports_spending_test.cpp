/*
 * Feeds small hand-built lists of transactions to the spending calculation and checks the groups
 * it returns, with no store involved. Rows are built by the helpers of reports_support.h and
 * resolved against one constant category list, so each test differs just in its rows. Totals are
 * compared as text and shares as doubles. The last test covers the month-name lookup, which the
 * trend tests use to compare months.
 */
#include <gtest/gtest.h>

#include "reports_support.h"
#include "services/reports.h"

namespace vk::services {
namespace {

using namespace testing;

// The id "gone" is left out on purpose: a row that carries it must still form a group, but with
// the fallback name and colour.
const std::vector<models::Category> kCategories = {
    category("food", "Food", "#22c55e"),
    category("rent", "Rent", "#ef4444"),
};

TEST(SpendingByCategory, EmptyInputGivesNoGroups) {
  EXPECT_TRUE(calculate_spending_by_category({}, kCategories).empty());
  // Income and transfers are not spending, whatever the caller passes.
  EXPECT_TRUE(calculate_spending_by_category(
                  {tx(kIncome, "100", "2024-03-01", "food"), tx(kTransfer, "50", "2024-03-02")},
                  kCategories)
                  .empty());
}

TEST(SpendingByCategory, GroupsNamesSharesAndOrder) {
  // Food comes to 10.50 + 2.5 = 13.00 over two rows. The two 999 rows carry the food category, so
  // counting either would push food to the top and change every share.
  const std::vector<models::Transaction> rows = {
      tx(kExpense, "10.50", "2024-03-01", "food"),
      tx(kExpense, "2.5", "2024-03-02", "food"),
      tx(kExpense, "60", "2024-03-03"),            // no category
      tx(kExpense, "14", "2024-03-04", "gone"),    // deactivated category
      tx(kIncome, "999", "2024-03-05", "food"),    // not spending
      tx(kTransfer, "999", "2024-03-05", "food"),  // not spending
      tx(kExpense, "12.50", "2024-03-06", "rent"),
  };
  const auto groups = calculate_spending_by_category(rows, kCategories);

  struct Row {
    const char* id;
    const char* name;
    const char* color;
    const char* total;
    uint64_t count;
  };
  // Largest total first: 60, 14, 13.00, 12.50 of a grand total of 99.50.
  const Row expected[] = {
      {"uncategorized", "Uncategorized", "#6b7280", "60", 1},
      {"gone", "Unknown", "#6b7280", "14", 1},
      {"food", "Food", "#22c55e", "13.00", 2},
      {"rent", "Rent", "#ef4444", "12.50", 1},
  };
  // This stops the test on a mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(groups.size(), std::size(expected));
  for (size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(groups[i].category_id, expected[i].id);
    EXPECT_EQ(groups[i].category_name, expected[i].name);
    EXPECT_EQ(groups[i].category_color, expected[i].color);
    // Text comparison also pins the number of decimals: 10.50 + 2.5 must print as 13.00, while a
    // lone 60 stays 60.
    EXPECT_EQ(groups[i].total.to_string(), expected[i].total);
    EXPECT_EQ(groups[i].transaction_count, expected[i].count);
    EXPECT_DOUBLE_EQ(groups[i].percentage, dec(expected[i].total).to_double() / 99.5 * 100);
  }
}

// The parent of 100 repeats the money of its parts, 60 and 40. If it were counted too, food would
// show 160 of 200, or 80 percent, instead of 60 of 100.
TEST(SpendingByCategory, SplitParentIsCountedThroughItsParts) {
  const std::vector<models::Transaction> rows = {
      split_parent(tx(kExpense, "100", "2024-03-01", "food")),
      tx(kExpense, "60", "2024-03-01", "food"),
      tx(kExpense, "40", "2024-03-01", "rent"),
  };
  const auto groups = calculate_spending_by_category(rows, kCategories);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].category_id, "food");
  EXPECT_EQ(groups[0].total.to_string(), "60");
  EXPECT_EQ(groups[0].transaction_count, 1u);
  EXPECT_DOUBLE_EQ(groups[0].percentage, 60.0);
  EXPECT_EQ(groups[1].total.to_string(), "40");
}

// With a grand total of zero the share would be 0 / 0, which is not a number in floating point.
// The group must stay in the list with a share of 0.0, and its total keeps both decimals.
TEST(SpendingByCategory, ZeroTotalIsListedWithZeroShare) {
  const auto groups =
      calculate_spending_by_category({tx(kExpense, "0.00", "2024-03-01", "food")}, kCategories);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(json_of(groups[0]),
            R"({"category_id":"food","category_name":"Food","category_color":"#22c55e",)"
            R"("total":"0.00","percentage":0.0,"transaction_count":1})");
}

// Each amount parses on its own, so the error has to come from adding the second row to the
// running sum.
TEST(SpendingByCategory, SumBeyondMoneyRangeIsAnError) {
  const std::vector<models::Transaction> rows = {
      tx(kExpense, "79228162514264337593543950335", "2024-03-01", "food"),
      tx(kExpense, "1", "2024-03-02", "food"),
  };
  EXPECT_THROW(calculate_spending_by_category(rows, kCategories), models::DecimalError);
}

// The match is exact in case and length, and 0 means no month, which cannot clash with a real one
// because January is 1.
TEST(MonthToNum, ExactThreeLetterNames) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"Jan", 1}, {"Feb", 2},     {"Sep", 9}, {"Dec", 12}, {"jan", 0},
      {"JAN", 0}, {"January", 0}, {"", 0},    {"Ja", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(month_to_num(text), number) << text;
}

}  // namespace
}  // namespace vk::services
