/*
 * Checks how category rules are built in code and read from JSON. The two constructors differ only
 * in where the priority comes from, and both make plain-text rules. Reading is strict: the tests
 * drop one key at a time or push a value out of its type, and compare the exact refusal message.
 */
#include <gtest/gtest.h>

#include "models/category_rule.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class CategoryRuleTest : public FixedClock {};

TEST_F(CategoryRuleTest, ConstructorsSetPriorityAndPlainText) {
  CategoryRule a = CategoryRule::create("cat_expense_coffee", "STARBUCKS", "description");
  // An empty pattern is accepted and kept as it is.
  CategoryRule b = CategoryRule::with_priority("cat_expense_coffee", "", "payee", 100);
  EXPECT_EQ(a.priority, 0);
  EXPECT_FALSE(a.is_regex);
  EXPECT_EQ(b.priority, 100);
  EXPECT_FALSE(b.is_regex);
  EXPECT_EQ(b.pattern, "");
  EXPECT_NE(a.id, b.id);

  a.id = "r1";
  EXPECT_EQ(to_json(a), R"({"id":"r1","category_id":"cat_expense_coffee","pattern":"STARBUCKS",)"
                        R"("field":"description","is_regex":false,"priority":0,)"
                        R"("created_at":"2024-03-05T14:07:09.250Z"})");
}

TEST_F(CategoryRuleTest, EachMakesItsOwnCreationTime) {
  CategoryRule a = CategoryRule::create("c", "p", "description");
  // Moving the clock between the two calls shows that the time is read on each creation and not
  // shared.
  Timestamp::set_clock([] { return ts("2024-03-05T14:07:10Z"); });
  CategoryRule b = CategoryRule::create("c", "p", "description");
  EXPECT_EQ(a.created_at, ts(kNow));
  EXPECT_EQ(b.created_at, ts("2024-03-05T14:07:10Z"));
}

TEST_F(CategoryRuleTest, EveryKeyIsRequiredAndPriorityIs32Bit) {
  // Left without its closing brace so that each case can append the remaining keys and end the
  // object itself.
  const std::string head =
      R"({"id":"r","category_id":"c","pattern":"p","created_at":")" + std::string(kNow) + R"(")";
  struct Case {
    std::string text;
    const char* message;
  };
  // The first three cases each leave out one key, and none of them has a default. The next two lie
  // one step outside the 32-bit range on either side, and the last shows that the number 1 is not
  // taken for true.
  const Case cases[] = {
      {head + R"(,"is_regex":true,"priority":5})", "missing field `field`"},
      {head + R"(,"field":"payee","priority":5})", "missing field `is_regex`"},
      {head + R"(,"field":"payee","is_regex":true})", "missing field `priority`"},
      {head + R"(,"field":"payee","is_regex":true,"priority":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {head + R"(,"field":"payee","is_regex":true,"priority":-2147483649})",
       "invalid value: integer `-2147483649`, expected i32"},
      {head + R"(,"field":"payee","is_regex":1,"priority":5})",
       "invalid type: integer `1`, expected a boolean"},
  };
  for (const auto& tc : cases) EXPECT_EQ(refusal<CategoryRule>(tc.text), tc.message) << tc.text;

  // The lowest 32-bit value is still accepted, so the limit refused above is exact.
  CategoryRule r =
      from_json<CategoryRule>(head + R"(,"field":"payee","is_regex":true,"priority":-2147483648})");
  EXPECT_EQ(r.priority, INT32_MIN);
  EXPECT_TRUE(r.is_regex);
}

}  // namespace
}  // namespace vk::models
