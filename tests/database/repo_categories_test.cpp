/*
 * Exercises the categories and the keyword rules that point at them, on a database that already
 * holds the built-in categories. Tests write through the store and then check either what the
 * store reads back or the raw columns, since some rules show only in the columns, such as a no-op
 * leaving the row version alone. The rule tests add rules for built-in categories, because a
 * rule's category must exist.
 */
#include <gtest/gtest.h>

#include "database/repository/categories_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::Category;
using models::CategoryRule;
using models::CategoryType;
using namespace repository;
using namespace testing;

class Categories : public StoreTest {};

// The id from the factory is replaced by a fixed one, so that tests can name the row in later
// calls and in SQL.
Category user(const std::string& id, const std::string& name) {
  auto c = Category::create(name, CategoryType::Expense, "#123456");
  c.id = id;
  return c;
}

TEST_F(Categories, ListingPutsBuiltInsFirstThenNamesInByteOrder) {
  with([](Connection& c) {
    // Upper case sorts before lower case in byte order (Z is 0x5A, a is 0x61), so Zoo comes ahead
    // of apple; an alphabetical order that ignores case would swap them.
    create_category(c, user("zoo", "Zoo"));
    create_category(c, user("apple", "apple"));
    create_category(c, user("gone", "Gone"));
    delete_category(c, "gone");

    auto all = get_all_categories(c);
    // 35 built-ins plus Zoo and apple. The deleted category is missing here, yet a lookup by id
    // below still returns it, marked inactive.
    ASSERT_EQ(all.size(), 37u);
    std::vector<std::string> builtin_names;
    for (size_t i = 0; i < 35; ++i) {
      EXPECT_TRUE(all[i].is_system) << all[i].name;
      builtin_names.push_back(all[i].name);
    }
    EXPECT_TRUE(std::is_sorted(builtin_names.begin(), builtin_names.end()));
    EXPECT_EQ(all[35].name, "Zoo");
    EXPECT_EQ(all[36].name, "apple");

    auto gone = get_category(c, "gone");
    EXPECT_FALSE(gone.is_active);
    EXPECT_STREQ(error_of([&] { get_category(c, "never"); }).what(), "Record not found");
  });
}

TEST_F(Categories, BuiltInsSurviveDeletionButAnUpdateCanSwitchThemOff) {
  const std::string row =
      "SELECT is_active || ' ' || updated_at || ' ' || row_version FROM categories "
      "WHERE id = 'cat_expense_coffee'";
  const std::string before = one(row);
  // With the clock moved on, a write to the row would show as a new updated_at, even one that
  // changed no other value.
  clock_.set("2024-08-01T00:00:00+00:00");
  with([](Connection& c) {
    delete_category(c, "cat_expense_coffee");
    // An unknown id is ignored by both deletion and update. The count of 35 below also shows that
    // the update did not insert Ghost.
    delete_category(c, "never");
    update_category(c, user("never", "Ghost"));
  });
  EXPECT_EQ(one(row), before);
  EXPECT_EQ(one("SELECT COUNT(*) FROM categories"), "35");

  with([](Connection& c) {
    auto coffee = get_category(c, "cat_expense_coffee");
    coffee.is_active = false;
    coffee.is_system = false;  // never written
    coffee.category_type = CategoryType::Income;
    update_category(c, coffee);
  });
  // In SQLite || joins text, so 01 reads as is_active 0 followed by is_system 1: the switch-off
  // was stored and the cleared system flag was not.
  EXPECT_EQ(
      one("SELECT is_active || is_system || ' ' || category_type || ' ' || row_version || ' ' "
          "|| updated_at FROM categories WHERE id = 'cat_expense_coffee'"),
      "01 income 2 2024-08-01T00:00:00+00:00");
}

TEST_F(Categories, AnEmptyParentIdIsRefusedByTheForeignKey) {
  with([](Connection& c) {
    auto child = user("child", "Child");
    child.parent_id = "";
    EXPECT_EQ(error_of([&] { create_category(c, child); }).kind(), DatabaseError::Kind::Sqlite);
    child.parent_id = "cat_expense_dining";
    create_category(c, child);
    child.parent_id = "";
    EXPECT_EQ(error_of([&] { update_category(c, child); }).kind(), DatabaseError::Kind::Sqlite);
    // The refused update must leave the row whole, so the parent set by the successful create is
    // still there.
    EXPECT_EQ(get_category(c, "child").parent_id, "cat_expense_dining");
  });
}

TEST_F(Categories, StoredValuesAreReadLeniently) {
  with([](Connection& c) {
    create_category(c, user("u", "U"));
    // None of these values fails the read. The type is matched by exact case, so Income falls back
    // to expense; an is_active of 2 counts as false; an unreadable stamp becomes the clock's time.
    c.execute_batch(
        "UPDATE categories SET category_type = 'Income', is_active = 2, "
        "created_at = 'soon' WHERE id = 'u'");
    auto u = get_category(c, "u");
    EXPECT_EQ(u.category_type, CategoryType::Expense);
    EXPECT_FALSE(u.is_active);
    EXPECT_EQ(u.created_at.to_stored_string(), kNow);

    create_category_rule(c, CategoryRule::create("u", "x", "description"));
    c.execute_batch("UPDATE category_rules SET created_at = 'soon'");
    EXPECT_EQ(get_category_rules(c).at(0).created_at.to_stored_string(), kNow);
    // This is 2^32, one more than 32 bits can hold. Unlike a bad stamp, a priority out of range
    // drops the rule from the listing instead of being replaced.
    c.execute_batch("UPDATE category_rules SET priority = 4294967296");
    EXPECT_TRUE(get_category_rules(c).empty());
  });
}

class Rules : public StoreTest {
 protected:
  // Packs every rule in the table into one comparable string, not just those flagged as
  // user-created. The inner query sorts by category and pattern, so expectations are written in
  // that order, whatever order the rules were added in.
  std::string user_rules() {
    return one(
        "SELECT group_concat(category_id || ':' || pattern || ':' || field || ':' || "
        "priority || ':' || is_regex || ':' || is_user_created, ' ') FROM "
        "(SELECT * FROM category_rules ORDER BY category_id, pattern)");
  }
};

TEST_F(Rules, AKeywordBecomesTheUsersRuleOnlyOnce) {
  with([](Connection& c) {
    // The keyword is stored in lower case, with priority 100 on the description field. A repeat in
    // other letter case finds that rule and adds nothing.
    create_user_category_rule(c, "Coffee", "cat_expense_coffee");
    create_user_category_rule(c, "COFFEE", "cat_expense_coffee");
    // The comparison folds every letter, not only A to Z.
    create_user_category_rule(c, "café", "cat_expense_coffee");
    create_user_category_rule(c, "CAFÉ", "cat_expense_coffee");
    // Another category keeps a rule of its own.
    create_user_category_rule(c, "coffee", "cat_expense_dining");
  });
  EXPECT_EQ(user_rules(),
            "cat_expense_coffee:café:description:100:0:1 "
            "cat_expense_coffee:coffee:description:100:0:1 "
            "cat_expense_dining:coffee:description:100:0:1");
}

TEST_F(Rules, AnyStoredRuleOfTheCategoryCoversTheKeyword) {
  with([](Connection& c) {
    // Differs from a keyword rule in field, priority, regex flag and origin, and still blocks one:
    // only the category and the case-folded pattern are compared.
    auto r = CategoryRule::with_priority("cat_expense_coffee", "Tea Room", "payee", 3);
    r.is_regex = true;
    create_category_rule(c, r);
    create_user_category_rule(c, "TEA ROOM", "cat_expense_coffee");
    create_user_category_rule(c, " tea room", "cat_expense_coffee");  // not trimmed: new
  });
  // The plain create kept the pattern's capitals, while the keyword was lowered. The leading space
  // sorts before T, which puts the new rule first.
  EXPECT_EQ(user_rules(),
            "cat_expense_coffee: tea room:description:100:0:1 "
            "cat_expense_coffee:Tea Room:payee:3:1:0");
}

TEST_F(Rules, ListingsByPriorityAndTheUsersOwn) {
  with([](Connection& c) {
    create_category_rule(c,
                         CategoryRule::with_priority("cat_expense_gas", "shell", "description", 5));
    create_category_rule(c,
                         CategoryRule::with_priority("cat_expense_gas", "bp", "description", 50));
    create_user_category_rule(c, "Chevron", "cat_expense_gas");

    // Higher priority comes first: the keyword's 100, then 50, then 5. The second list keeps only
    // the rule made from a keyword.
    std::vector<std::string> all, mine;
    for (const auto& r : get_category_rules(c)) all.push_back(r.pattern);
    for (const auto& r : get_user_category_rules(c)) mine.push_back(r.pattern);
    EXPECT_EQ(all, (std::vector<std::string>{"chevron", "bp", "shell"}));
    EXPECT_EQ(mine, (std::vector<std::string>{"chevron"}));

    auto orphan = CategoryRule::create("no-such-category", "x", "description");
    EXPECT_EQ(error_of([&] { create_category_rule(c, orphan); }).kind(),
              DatabaseError::Kind::Sqlite);
    // No rule covers x in that category, so the call goes on to the insert and fails there like
    // the plain create.
    EXPECT_EQ(error_of([&] { create_user_category_rule(c, "x", "no-such-category"); }).kind(),
              DatabaseError::Kind::Sqlite);
  });
}

}  // namespace
}  // namespace vk::database
