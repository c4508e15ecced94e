/*
 * Checks how a transaction filter is decoded from JSON, both as an object with optional keys and
 * as an array read by position. Decoded members are compared directly, and refused input is
 * compared by its exact error message. No fixed clock is needed, since the only dates involved
 * come from the text.
 */
#include <gtest/gtest.h>

#include "models/transaction_filter.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

TEST(TransactionFilterTest, AbsentAndEmptyListsDiffer) {
  // Missing, null and unrelated keys must all leave a member unset, which is different from a list
  // that is present but empty.
  for (const char* text : {"{}", R"({"account_ids":null})", R"({"limit":10})"}) {
    SCOPED_TRACE(text);
    TransactionFilter f = from_json<TransactionFilter>(text);
    EXPECT_FALSE(f.account_ids);
    EXPECT_FALSE(f.category_ids);
    EXPECT_FALSE(f.transaction_types);
    EXPECT_FALSE(f.start_date);
    EXPECT_FALSE(f.end_date);
    EXPECT_FALSE(f.min_amount);
    EXPECT_FALSE(f.max_amount);
    EXPECT_FALSE(f.search_text);
    EXPECT_FALSE(f.status);
  }
  TransactionFilter empty = from_json<TransactionFilter>(R"({"account_ids":[]})");
  // Stops the test here if the list is unset, because the next line dereferences it.
  ASSERT_TRUE(empty.account_ids);
  EXPECT_TRUE(empty.account_ids->empty());
}

TEST(TransactionFilterTest, ReadsEveryKey) {
  TransactionFilter f = from_json<TransactionFilter>(
      R"({"account_ids":["b","a","b"],"category_ids":["c"],)"
      R"("transaction_types":["transfer","expense"],"start_date":"2024-02-01",)"
      R"("end_date":"2024-02-29","min_amount":"1.50","max_amount":20,"search_text":"caf",)"
      R"("status":["cleared","void"]})");
  // The list is kept as sent: order is preserved and the repeated "b" is not dropped.
  EXPECT_EQ(*f.account_ids, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_EQ(*f.category_ids, std::vector<std::string>{"c"});
  EXPECT_EQ(*f.transaction_types,
            (std::vector<TransactionType>{TransactionType::Transfer, TransactionType::Expense}));
  EXPECT_EQ(f.start_date, day("2024-02-01"));
  EXPECT_EQ(f.end_date, day("2024-02-29"));
  // Amounts keep their written scale, so "1.50" does not become "1.5", and a bare JSON number is
  // accepted as well.
  EXPECT_EQ(f.min_amount->to_string(), "1.50");
  EXPECT_EQ(f.max_amount->to_string(), "20");
  EXPECT_EQ(f.search_text, "caf");
  EXPECT_EQ(*f.status,
            (std::vector<TransactionStatus>{TransactionStatus::Cleared, TransactionStatus::Void}));

  // In array form a null holds the place of an unset member, so the date in fourth position lands
  // in start_date.
  TransactionFilter a = from_json<TransactionFilter>(
      R"([null,null,["income"],"2024-01-01",null,null,null,null,null])");
  EXPECT_EQ(a.start_date, day("2024-01-01"));
}

TEST(TransactionFilterTest, Refusals) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A single status must still be wrapped in a list, and variant names are case-sensitive. 2024 is
  // a leap year, so February 29 is read above while February 30 is out of range. An array of eight
  // is refused even though all its elements are null.
  const Case cases[] = {
      {R"({"status":"cleared"})", "invalid type: string \"cleared\", expected a sequence"},
      {R"({"transaction_types":["Income"]})",
       "unknown variant `Income`, expected one of `income`, `expense`, `transfer`"},
      {R"({"status":["cleared","done"]})",
       "unknown variant `done`, expected one of `pending`, `cleared`, `reconciled`, `void`"},
      {R"({"start_date":"2024-02-30"})", "input is out of range"},
      {R"({"start_date":20240201})",
       "invalid type: integer `20240201`, expected a formatted date string"},
      {R"({"account_ids":[1]})", "invalid type: integer `1`, expected a string"},
      {R"([null,null,null,null,null,null,null,null])",
       "invalid length 8, expected struct TransactionFilter with 9 elements"},
  };
  for (const auto& tc : cases) EXPECT_EQ(refusal<TransactionFilter>(tc.text), tc.message);
}

}  // namespace
}  // namespace vk::models
