/*
 * Checks how budgets are created from JSON requests, changed by update requests, read back from
 * stored text and written out again. JSON text goes through from_json into a request or a Budget,
 * the rule under test runs, and to_json turns the result back into text that is compared character
 * by character, so key order and decimal scale count too. The comparisons with kStored hold only
 * while the fixture keeps the clock still and the test has replaced the generated id.
 */
#include <gtest/gtest.h>

#include "models/budget.h"
#include "models/budget_status.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class BudgetTest : public FixedClock {};

// Serves both as expected output and as input for the tests below. The timestamps are the
// fixture's frozen time, and the amount keeps its two decimals because a value read as "400.00" is
// written back as "400.00".
constexpr const char* kStored =
    R"({"id":"b1","name":"Food","category_id":"cat_expense_groceries","amount":"400.00",)"
    R"("period":"monthly","start_date":"2024-01-01","end_date":null,"rollover":false,)"
    R"("is_active":true,"created_at":"2024-03-05T14:07:09.250Z",)"
    R"("updated_at":"2024-03-05T14:07:09.250Z","row_version":1})";

TEST_F(BudgetTest, CreateRuleAndOutput) {
  // Leaving out rollover and end_date must give the same budget as sending them as null: rollover
  // false and no end date.
  for (const char* extra : {"", R"(,"rollover":null,"end_date":null)"}) {
    Budget b = Budget::from_request(from_json<CreateBudgetRequest>(
        std::string(R"({"name":"Food","category_id":"cat_expense_groceries","amount":"400.00",)"
                    R"("period":"monthly","start_date":"2024-01-01")") +
        extra + "}"));
    // The generated id has the length of a UUID in text form and differs on each run, so it is
    // replaced before the whole text is compared.
    EXPECT_EQ(b.id.size(), 36u);
    b.id = "b1";
    EXPECT_EQ(to_json(b), kStored);
  }

  // Creation does not judge the values: an empty name, a negative amount and an end date before
  // the start date all pass through unchanged. The amount may also be a bare JSON number.
  Budget odd = Budget::from_request(from_json<CreateBudgetRequest>(
      R"({"name":"","category_id":"c","amount":-5,"period":"quarterly",)"
      R"("start_date":"2024-06-01","end_date":"2024-01-01","rollover":true})"));
  EXPECT_EQ(odd.amount.to_string(), "-5");
  EXPECT_EQ(odd.end_date, day("2024-01-01"));
  EXPECT_TRUE(odd.rollover);

  Budget a = Budget::create("x", "c", dec("1"), BudgetPeriod::Weekly, day("2024-01-01"));
  Budget b = Budget::create("x", "c", dec("1"), BudgetPeriod::Weekly, day("2024-01-01"));
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.created_at, a.updated_at);
}

TEST_F(BudgetTest, CreateRequestRefusals) {
  const std::string head = R"({"name":"n","category_id":"c","amount":1,"start_date":"2024-01-01")";
  // A missing period and a null one are refused with different messages, and variant names are
  // matched by case.
  EXPECT_EQ(refusal<CreateBudgetRequest>(head + "}"), "missing field `period`");
  EXPECT_EQ(refusal<CreateBudgetRequest>(head + R"(,"period":null})"),
            "invalid type: null, expected string or map");
  EXPECT_EQ(refusal<CreateBudgetRequest>(head + R"(,"period":"Monthly"})"),
            "unknown variant `Monthly`, expected one of `weekly`, `biweekly`, `monthly`, "
            "`quarterly`, `yearly`");
}

TEST_F(BudgetTest, UpdateRule) {
  // Null for end_date means "leave as is" here, and category_id and row_version in the request
  // have no effect, so the text stays identical to kStored.
  Budget b = from_json<Budget>(kStored);
  from_json<UpdateBudgetRequest>(
      R"({"id":"b1","end_date":null,"category_id":"other","row_version":5})")
      .apply_to(b);
  EXPECT_EQ(to_json(b), kStored);

  // Switched off first so that the is_active in the request makes a visible change.
  b.is_active = false;
  from_json<UpdateBudgetRequest>(
      R"({"id":"b1","name":"Eat","amount":"350","period":"biweekly","start_date":"2024-02-01",)"
      R"("end_date":"2024-12-31","rollover":true,"is_active":true})")
      .apply_to(b);
  EXPECT_EQ(to_json(b),
            R"({"id":"b1","name":"Eat","category_id":"cat_expense_groceries","amount":"350",)"
            R"("period":"biweekly","start_date":"2024-02-01","end_date":"2024-12-31",)"
            R"("rollover":true,"is_active":true,"created_at":"2024-03-05T14:07:09.250Z",)"
            R"("updated_at":"2024-03-05T14:07:09.250Z","row_version":1})");

  from_json<UpdateBudgetRequest>(R"({"id":"b1","end_date":null})").apply_to(b);
  EXPECT_EQ(b.end_date, day("2024-12-31"));  // an end date cannot be removed
}

TEST_F(BudgetTest, ReadsTheBackupForm) {
  const std::string head =
      R"({"id":"b","name":"n","category_id":"c","amount":"1","period":"yearly",)"
      R"("start_date":"2024-01-01","created_at":"2024-01-01T00:00:00Z",)"
      R"("updated_at":"2024-01-01T00:00:00Z")";
  // Of the keys left out in these three reads, only row_version has a default, which is 1.
  EXPECT_EQ(from_json<Budget>(head + R"(,"rollover":false,"is_active":true})").row_version, 1);
  EXPECT_EQ(refusal<Budget>(head + R"(,"is_active":true})"), "missing field `rollover`");
  EXPECT_EQ(refusal<Budget>(head + R"(,"rollover":false})"), "missing field `is_active`");

  // The array form goes by position. row_version comes last, so eleven values are enough and it
  // falls back to 1.
  Budget a = from_json<Budget>(
      R"(["b","n","c","1","yearly","2024-01-01",null,false,true,"2024-01-01T00:00:00Z",)"
      R"("2024-01-01T00:00:00Z"])");
  EXPECT_EQ(a.row_version, 1);
}

TEST_F(BudgetTest, StatusWritesTheBudgetInsideInOrder) {
  // The figures are set by hand to agree with the 400.00 budget: 400.00 - 250.00 leaves 150.00,
  // and 250 / 400 is 62.5 percent. Writing the status only has to carry them over.
  BudgetStatus s;
  s.budget = from_json<Budget>(kStored);
  s.category_name = "Groceries";
  s.category_color = "#eab308";
  s.spent = dec("250.00");
  s.remaining = dec("150.00");
  s.percentage_used = 62.5;
  s.period_start = day("2024-03-01");
  s.period_end = day("2024-03-31");
  s.is_over_budget = false;
  EXPECT_EQ(to_json(s), std::string(R"({"budget":)") + kStored +
                            R"(,"category_name":"Groceries","category_color":"#eab308",)"
                            R"("spent":"250.00","remaining":"150.00","percentage_used":62.5,)"
                            R"("period_start":"2024-03-01","period_end":"2024-03-31",)"
                            R"("is_over_budget":false})");
}

}  // namespace
}  // namespace vk::models
