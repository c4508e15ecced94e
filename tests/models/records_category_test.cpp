/*
 * Checks the built-in category list, the creation of user categories, the stored JSON form and the
 * update rules. Categories come from the built-in list, from code, from a request or from stored
 * text, and most checks compare fields or the text written by to_json. Create and update treat an
 * empty string differently: on create an empty parent_id is kept, while on update it removes the
 * parent. The frozen clock makes the timestamps predictable.
 */
#include <gtest/gtest.h>

#include <set>

#include "models/category.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class CategoryTest : public FixedClock {};

// The ids are fixed text, not generated, and the position in the list is part of what is checked.
// Changing an id, a name, a colour or the order of the built-ins means changing this table too.
TEST_F(CategoryTest, BuiltinsAreTheFixedThirtyFiveInOrder) {
  struct Row {
    const char* id;
    const char* name;
    CategoryType type;
    const char* color;
  };
  const auto in = CategoryType::Income, ex = CategoryType::Expense;
  const Row expected[] = {
      {"cat_income_salary", "Salary", in, "#22c55e"},
      {"cat_income_freelance", "Freelance", in, "#10b981"},
      {"cat_income_investment", "Investment Income", in, "#14b8a6"},
      {"cat_income_other", "Other Income", in, "#06b6d4"},
      {"cat_expense_housing", "Housing/Rent", ex, "#ef4444"},
      {"cat_expense_mortgage", "Mortgage", ex, "#dc2626"},
      {"cat_expense_utilities", "Utilities", ex, "#f97316"},
      {"cat_expense_groceries", "Groceries", ex, "#eab308"},
      {"cat_expense_dining", "Dining Out", ex, "#06b6d4"},
      {"cat_expense_coffee", "Coffee & Cafes", ex, "#92400e"},
      {"cat_expense_transportation", "Transportation", ex, "#84cc16"},
      {"cat_expense_gas", "Gas & Fuel", ex, "#65a30d"},
      {"cat_expense_rideshare", "Rideshare", ex, "#4d7c0f"},
      {"cat_expense_healthcare", "Healthcare", ex, "#22c55e"},
      {"cat_expense_insurance", "Insurance", ex, "#14b8a6"},
      {"cat_expense_shopping", "Shopping", ex, "#8b5cf6"},
      {"cat_expense_entertainment", "Entertainment", ex, "#3b82f6"},
      {"cat_expense_subscriptions", "Subscriptions", ex, "#ec4899"},
      {"cat_expense_streaming", "Streaming Services", ex, "#db2777"},
      {"cat_expense_news", "News & Magazines", ex, "#be185d"},
      {"cat_expense_apps", "Apps & Software", ex, "#9d174d"},
      {"cat_expense_music", "Music Services", ex, "#831843"},
      {"cat_expense_gaming", "Gaming Subscriptions", ex, "#701a75"},
      {"cat_expense_credit_card", "Credit Card Payments", ex, "#7c3aed"},
      {"cat_expense_loan", "Loan Payments", ex, "#6d28d9"},
      {"cat_expense_transfer", "Transfers", ex, "#5b21b6"},
      {"cat_expense_phone", "Cell Phone", ex, "#0891b2"},
      {"cat_expense_professional", "Professional Services", ex, "#4f46e5"},
      {"cat_expense_personal", "Personal Care", ex, "#a855f7"},
      {"cat_expense_education", "Education", ex, "#d946ef"},
      {"cat_expense_fees", "Fees & Charges", ex, "#f43f5e"},
      {"cat_expense_travel", "Travel", ex, "#0ea5e9"},
      {"cat_expense_pets", "Pets", ex, "#fb923c"},
      {"cat_expense_gifts", "Gifts & Donations", ex, "#f472b6"},
      {"cat_expense_other", "Other Expenses", ex, "#6b7280"},
  };

  const auto got = builtin_categories();
  // Must stop the test on a mismatch, because the loop uses the same index for both lists and
  // would read past the end of expected if got were longer.
  ASSERT_EQ(got.size(), 35u);
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    const Category& c = got[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.name, expected[i].name);
    EXPECT_EQ(c.category_type, expected[i].type);
    EXPECT_EQ(c.color, expected[i].color);
    // Built-ins start without icon and parent, marked as system and active, at row version 1.
    EXPECT_FALSE(c.icon);
    EXPECT_FALSE(c.parent_id);
    EXPECT_TRUE(c.is_system);
    EXPECT_TRUE(c.is_active);
    EXPECT_EQ(c.row_version, 1);
    EXPECT_EQ(c.created_at, ts(kNow));
    EXPECT_EQ(c.updated_at, c.created_at);
  }
  // The two functions must yield the same records. Comparing the text works because the ids are
  // fixed and the clock stands still between the calls.
  EXPECT_EQ(to_json(get_default_categories()), to_json(got));
}

TEST_F(CategoryTest, NewCategoryIsAnActiveUserCategoryWithAFreshId) {
  // Equal names are allowed here: both calls succeed, and only the generated ids tell the two
  // categories apart.
  Category a = Category::create("Hobbies", CategoryType::Expense, "#123456");
  Category b = Category::create("Hobbies", CategoryType::Expense, "#123456");
  EXPECT_EQ(a.id.size(), 36u);
  EXPECT_NE(a.id, b.id);
  EXPECT_FALSE(a.is_system);
  EXPECT_TRUE(a.is_active);

  a.id = "c1";
  EXPECT_EQ(to_json(a),
            R"({"id":"c1","name":"Hobbies","category_type":"expense","color":"#123456",)"
            R"("icon":null,"parent_id":null,"is_system":false,"is_active":true,)"
            R"("created_at":"2024-03-05T14:07:09.250Z","updated_at":"2024-03-05T14:07:09.250Z",)"
            R"("row_version":1})");
}

TEST_F(CategoryTest, ReadsAndWritesTheStoredForm) {
  // Holds values that creation would not produce, such as an empty colour, an inactive system
  // category and row version 7, to show that reading takes them as they are. The timestamps also
  // check precision: whole seconds are written without a fraction, and six fraction digits
  // survive.
  const char* text =
      R"({"id":"cat_x","name":"Pets","category_type":"income","color":"",)"
      R"("icon":"paw","parent_id":"cat_p","is_system":true,"is_active":false,)"
      R"("created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05.123456Z",)"
      R"("row_version":7})";
  EXPECT_EQ(to_json(from_json<Category>(text)), text);

  // icon, parent_id and row_version may be left out of stored text; the first two become absent
  // and the version becomes 1.
  Category c = from_json<Category>(
      R"({"id":"a","name":"n","category_type":"expense","color":"c","is_system":false,)"
      R"("is_active":true,"created_at":"2024-01-02T03:04:05Z","updated_at":"2024-01-02T03:04:05Z"})");
  EXPECT_EQ(c.row_version, 1);
  EXPECT_FALSE(c.icon);

  // created_at has no such default, so a stored category without it is refused instead of being
  // given the current time.
  EXPECT_EQ(refusal<Category>(R"({"id":"a","name":"n","category_type":"expense","color":"c",)"
                              R"("is_system":false,"is_active":true,)"
                              R"("updated_at":"2024-01-02T03:04:05Z"})"),
            "missing field `created_at`");
}

TEST_F(CategoryTest, CreateRequestTakesIconAndParentAsGiven) {
  // Creation does not turn empty strings into absent values, so icon and parent_id are present but
  // empty.
  Category c = Category::from_request(from_json<CreateCategoryRequest>(
      R"({"name":"Kids","category_type":"expense","color":"#000000","icon":"","parent_id":""})"));
  EXPECT_EQ(c.name, "Kids");
  EXPECT_EQ(c.icon, "");
  EXPECT_EQ(c.parent_id, "");  // the store refuses it later
  EXPECT_FALSE(c.is_system);

  EXPECT_EQ(refusal<CreateCategoryRequest>(R"({"name":"Kids","category_type":"expense"})"),
            "missing field `color`");
  // Type names are matched by case, so "Income" is not accepted for "income".
  EXPECT_EQ(refusal<CreateCategoryRequest>(
                R"({"name":"Kids","category_type":"Income","color":"#000000"})"),
            "unknown variant `Income`, expected `income` or `expense`");
}

TEST_F(CategoryTest, UpdateRules) {
  struct Case {
    const char* request;
    const char* icon;       // expected; nullptr = absent
    const char* parent_id;  // expected; nullptr = absent
    const char* name;
    bool is_active;
  };
  // The category before each update: icon "tag", parent "cat_p", name "Old".
  const Case cases[] = {
      {R"({"id":"x"})", "tag", "cat_p", "Old", true},
      {R"({"id":"x","parent_id":""})", "tag", nullptr, "Old", true},
      {R"({"id":"x","parent_id":null})", "tag", "cat_p", "Old", true},
      {R"({"id":"x","parent_id":"cat_q"})", "tag", "cat_q", "Old", true},
      {R"({"id":"x","icon":""})", "", "cat_p", "Old", true},
      {R"({"id":"x","icon":null,"name":"New"})", "tag", "cat_p", "New", true},
      {R"({"id":"x","is_active":false})", "tag", "cat_p", "Old", false},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.request);
    // Starts from a system category on purpose: apply_to changes its name, parent and active flag
    // like those of any other, and leaves is_system set.
    Category c = Category::system("cat_x", "Old", CategoryType::Income, "#111111");
    c.icon = "tag";
    c.parent_id = "cat_p";

    from_json<UpdateCategoryRequest>(tc.request).apply_to(c);

    EXPECT_EQ(c.name, tc.name);
    // The branch keeps "present but empty" apart from "absent"; the case with an empty icon
    // expects the former.
    if (tc.icon)
      EXPECT_EQ(c.icon, tc.icon);
    else
      EXPECT_FALSE(c.icon);
    if (tc.parent_id)
      EXPECT_EQ(c.parent_id, tc.parent_id);
    else
      EXPECT_FALSE(c.parent_id);
    EXPECT_EQ(c.is_active, tc.is_active);
    // The requests carry the id "x", which must not replace the category's own.
    EXPECT_EQ(c.id, "cat_x");
    EXPECT_TRUE(c.is_system);
  }
}

TEST_F(CategoryTest, UpdateWithOnlyIdOrUnknownKeysChangesNothing) {
  // The second request tries to change the id, the type, the system flag and the row version. An
  // update ignores these keys without refusing the request, so the expense category stays an
  // expense category.
  for (const char* request :
       {R"({"id":"x"})",
        R"({"id":"other","category_type":"income","is_system":true,"row_version":9})"}) {
    SCOPED_TRACE(request);
    Category c = Category::create("Fun", CategoryType::Expense, "#111111");
    // Comparing the whole text before and after covers each written field, including those an
    // update has no key for.
    const std::string before = to_json(c);
    from_json<UpdateCategoryRequest>(request).apply_to(c);
    EXPECT_EQ(to_json(c), before);
  }
}

}  // namespace
}  // namespace vk::models
