// Category rules: rules made directly, the user's own rules made from a
// keyword, and what each listing and removal touches.
#include <gtest/gtest.h>

#include <chrono>

#include "models/timestamp.h"
#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;
using testing::OrderedJson;

// Rules made with create_category_rule appear in the full listing but not in the user's own, and
// the user's removal command will not touch them.
TEST(StructureRules, DirectRulesAreStoredAsGivenAndAreNotTheUsersOwn) {
  Budget b;
  auto rule = b.ok("create_category_rule",
                   {{"categoryId", "cat_expense_coffee"}, {"pattern", "  Bean Bar "}});
  // The spaces are kept, unlike in a rule made from a keyword, which is normalised.
  EXPECT_EQ(rule["pattern"], "  Bean Bar ");
  // These are the defaults when just a category and a pattern are given.
  EXPECT_EQ(rule["field"], "description");
  EXPECT_EQ(rule["is_regex"], false);
  EXPECT_EQ(rule["priority"], 0);
  EXPECT_EQ(rule["category_id"], "cat_expense_coffee");
  auto payee =
      b.ok("create_category_rule",
           {{"categoryId", "cat_expense_coffee"}, {"pattern", "  Bean Bar "}, {"field", "payee"}});
  EXPECT_EQ(payee["field"], "payee");
  EXPECT_NE(payee["id"], rule["id"]);  // equal rules are stored again

  EXPECT_EQ(b.ok("get_category_rules").size(), 2u);
  EXPECT_EQ(b.ok("get_user_category_rules"), OrderedJson::array());
  // False means that nothing was removed; the count after it confirms that the rule is still
  // stored.
  EXPECT_EQ(b.ok("delete_user_category_rule", {{"ruleId", rule["id"]}}), false);
  EXPECT_EQ(b.ok("get_category_rules").size(), 2u);

  EXPECT_EQ(b.err("create_category_rule", {{"categoryId", "nope"}, {"pattern", "x"}}),
            "SQLite error: FOREIGN KEY constraint failed");
  EXPECT_EQ(b.ok("get_category_rules").size(), 2u);
}

TEST(StructureRules, TheUsersOwnRulesAreListedWithTheirCategoryAndCanBeRemoved) {
  // Stops the clock at 2024-05-06 07:08:09.250 so that `created_at` can be compared as exact text.
  // It is set before the budget is opened and stays in force until it is cleared below.
  models::Timestamp::set_clock([] {
    return models::Timestamp(std::chrono::sys_days(std::chrono::year(2024) / 5 / 6) +
                             std::chrono::hours(7) + std::chrono::minutes(8) +
                             std::chrono::seconds(9) + std::chrono::milliseconds(250));
  });
  Budget b;
  const std::string a = b.account("Checking");
  b.transaction(a, "expense", "3", "2024-05-01", "Bean Bar downtown");
  const std::string mine = b.ok(
      "create_category",
      {{"request", {{"name", "Beans"}, {"category_type", "expense"}, {"color", "#444"}}}})["id"];
  // A direct rule for the same category, there to show that sharing a category does not make it
  // the user's own.
  b.ok("create_category_rule", {{"categoryId", mine}, {"pattern", "direct"}});
  // Categorising by keyword also stores a rule, with the keyword in lower case: "BEAN Bar" becomes
  // "bean bar".
  b.ok("batch_categorize_transactions",
       {{"keyword", "BEAN Bar"}, {"categoryId", mine}, {"matchUncategorizedOnly", true}});

  auto rules = b.ok("get_user_category_rules");
  ASSERT_EQ(rules.size(), 1u);
  const std::string id = rules[0]["id"];
  EXPECT_EQ(rules[0], (OrderedJson{{"id", id},
                                   {"pattern", "bean bar"},
                                   {"category_id", mine},
                                   {"category_name", "Beans"},
                                   {"created_at", "2024-05-06T07:08:09.250+00:00"}}));
  auto all = b.ok("get_category_rules");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]["id"], id);  // priority 100 before 0
  EXPECT_EQ(all[0]["priority"], 100);
  // The clock is shared by the whole process, so it is cleared before other tests run.
  models::Timestamp::set_clock({});

  b.ok("delete_category", {{"id", mine}});
  // A deactivated category no longer gives its name, but the rule stays listed and can still be
  // removed.
  EXPECT_EQ(b.ok("get_user_category_rules")[0]["category_name"], "");

  EXPECT_EQ(b.ok("delete_user_category_rule", {{"ruleId", id}}), true);
  EXPECT_EQ(b.ok("delete_user_category_rule", {{"ruleId", id}}), false);
  EXPECT_EQ(b.ok("get_user_category_rules"), OrderedJson::array());
  // What remains is the direct rule.
  EXPECT_EQ(b.ok("get_category_rules").size(), 1u);
}

}  // namespace
}  // namespace vk::commands
