// Automatic categorisation (stored rules, then the built-in ones) and
// categorising by a keyword.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "database/repository/categories_store.h"
#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;
using testing::OrderedJson;

std::string category_of(Budget& b, const std::string& id) {
  auto c = b.get_transaction(id)["category_id"];
  return c.is_null() ? "<none>" : c.get<std::string>();
}

// Returns the id from the reply, since categories are compared by id; the name only reappears in
// breakdowns and rule listings.
std::string new_category(Budget& b, const std::string& name) {
  return b.ok(
      "create_category",
      {{"request", {{"name", name}, {"category_type", "expense"}, {"color", "#000"}}}})["id"];
}

// breakdown as category id -> (name, count); its order is not defined.
std::map<std::string, std::pair<std::string, uint64_t>> breakdown(const OrderedJson& reply) {
  std::map<std::string, std::pair<std::string, uint64_t>> out;
  // Entries are keyed by category id, so two entries for the same category would collapse into the
  // later one.
  for (const auto& e : reply["breakdown"])
    out[e["category_id"]] = {e["category_name"], e["count"].get<uint64_t>()};
  return out;
}

TEST(MoneyAutoCategorize, FillsOnlyUncategorisedRowsStoredRulesFirst) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string fuel_club = new_category(b, "Fuel Club");
  const std::string retired = new_category(b, "Retired");
  // The rule is written through the repository, without the command that creates rules. Its
  // lower-case pattern has to match "SHELL OIL 5555", so matching must ignore case.
  b.with_connection([&](database::Connection& c) {
    database::repository::create_user_category_rule(c, "shell", fuel_club);
  });

  const std::string coffee1 = b.transaction(a, "expense", "4", "2024-05-01", "STARBUCKS #123");
  const std::string coffee2 = b.transaction(a, "expense", "4", "2024-05-02", "starbucks reserve");
  const std::string shell = b.transaction(a, "expense", "40", "2024-05-03", "SHELL OIL 5555");
  const std::string kept = b.transaction(a, "expense", "4", "2024-05-04", "Starbucks",
                                         {{"category_id", "cat_expense_groceries"}});
  // This row takes its category while that is still active; the deletion below then leaves the row
  // pointing to an inactive category, which must still count as categorised.
  const std::string kept_inactive =
      b.transaction(a, "expense", "4", "2024-05-05", "Starbucks", {{"category_id", retired}});
  b.ok("delete_category", {{"id", retired}});
  const std::string unknown = b.transaction(a, "expense", "4", "2024-05-06", "zzqx nothing");

  auto reply = b.ok("auto_categorize_transactions");
  // Of six rows, two already have a category and one matches no rule, which leaves the two coffee
  // rows and the shell row.
  EXPECT_EQ(reply["total_categorized"], 3);
  using Entry = std::pair<std::string, uint64_t>;
  EXPECT_EQ(breakdown(reply), (std::map<std::string, Entry>{
                                  {"cat_expense_coffee", {"Coffee & Cafes", 2}},
                                  {fuel_club, {"Fuel Club", 1}},
                              }));
  EXPECT_EQ(category_of(b, coffee1), "cat_expense_coffee");
  EXPECT_EQ(category_of(b, coffee2), "cat_expense_coffee");
  EXPECT_EQ(category_of(b, shell), fuel_club);  // the user's rule over the built-in "shell"
  EXPECT_EQ(category_of(b, kept), "cat_expense_groceries");
  EXPECT_EQ(category_of(b, kept_inactive), retired);
  EXPECT_EQ(category_of(b, unknown), "<none>");
  // A new row has version 1 and a write raises it, so 1 shows that the row was not even rewritten
  // with the same category.
  EXPECT_EQ(b.get_transaction(kept)["row_version"], 1);

  // A second run finds only the unmatched row without a category. The breakdown is then an empty
  // array, not a missing member.
  reply = b.ok("auto_categorize_transactions");
  EXPECT_EQ(reply, (OrderedJson{{"total_categorized", 0}, {"breakdown", OrderedJson::array()}}));
}

TEST(MoneyAutoCategorize, RulesOfInactiveCategoriesAreLeftOut) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string mine = new_category(b, "Mine");
  // The stored rule has to exist before its category is deleted; the deletion then deactivates the
  // category, and the rule must no longer take part.
  b.ok("create_category_rule", {{"categoryId", mine}, {"pattern", "netflix"}});
  // The built-in category is switched off by an update, the user's by a delete, so both ways of
  // deactivating are covered.
  b.ok("update_category", {{"request", {{"id", "cat_expense_coffee"}, {"is_active", false}}}});
  b.ok("delete_category", {{"id", mine}});

  const std::string coffee = b.transaction(a, "expense", "4", "2024-05-01", "STARBUCKS");
  const std::string movies = b.transaction(a, "expense", "9", "2024-05-02", "NETFLIX.COM");

  auto reply = b.ok("auto_categorize_transactions");
  // Only the NETFLIX row counts. The coffee row has no other rule to fall back on, while the
  // left-out "netflix" rule does not block the built-in one.
  EXPECT_EQ(reply["total_categorized"], 1);
  EXPECT_EQ(category_of(b, coffee), "<none>");
  EXPECT_EQ(category_of(b, movies), "cat_expense_streaming");  // the built-in rule remains
}

TEST(MoneyAutoCategorize, AFailedWriteIsSkippedAndNotCounted) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string good = b.transaction(a, "expense", "4", "2024-05-01", "STARBUCKS one");
  const std::string bad = b.transaction(a, "expense", "4", "2024-05-02", "STARBUCKS two");
  const std::string later = b.transaction(a, "expense", "4", "2024-05-03", "STARBUCKS three");
  // The trigger refuses updates of the middle row only. ABORT undoes just the failing statement,
  // so the rows before and after it show whether the run carries on and keeps its other writes.
  b.exec("CREATE TRIGGER refuse_one BEFORE UPDATE ON transactions WHEN OLD.id = '" + bad +
         "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");

  auto reply = b.ok("auto_categorize_transactions");
  // The command still succeeds as a whole: three rows match, one write is refused, and both the
  // total and the breakdown say 2.
  EXPECT_EQ(reply["total_categorized"], 2);
  EXPECT_EQ(breakdown(reply)["cat_expense_coffee"].second, 2u);
  EXPECT_EQ(category_of(b, good), "cat_expense_coffee");
  EXPECT_EQ(category_of(b, bad), "<none>");
  EXPECT_EQ(category_of(b, later), "cat_expense_coffee");
}

TEST(MoneyAutoCategorize, WritesOnlyTheCategory) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string t = b.transaction(a, "expense", "4", "2024-05-01", "STARBUCKS");
  // A stored amount the program cannot read stays as it is stored.
  b.exec("UPDATE transactions SET amount = '4,50' WHERE id = '" + t + "'");
  b.ok("auto_categorize_transactions");
  // Creation gives version 1, and the raw update and the command's write bring it to 3. Had the
  // command written the whole record back, the unreadable amount could not have survived as text.
  EXPECT_EQ(b.scalar("SELECT COUNT(*) FROM transactions WHERE amount = '4,50' AND "
                     "category_id = 'cat_expense_coffee' AND row_version = 3"),
            1);
}

// Builds the arguments of the keyword command. Without save_rule the member is left out
// altogether, so the command's own default applies, which is to save the rule.
Json batch(const std::string& keyword, const std::string& category, bool uncategorised_only,
           std::optional<bool> save_rule = std::nullopt) {
  Json args = {{"keyword", keyword},
               {"categoryId", category},
               {"matchUncategorizedOnly", uncategorised_only}};
  if (save_rule) args["saveRule"] = *save_rule;
  return args;
}

OrderedJson user_rules(Budget& b) { return b.ok("get_user_category_rules"); }

TEST(MoneyBatchCategorize, MatchesIgnoringCaseAndKeepsTheRuleOnce) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string coffee = new_category(b, "Coffee");
  // The three hits differ in case and in place: the last has the keyword only in its payee, so
  // both description and payee must be searched.
  const std::vector<std::string> hits = {
      b.transaction(a, "expense", "1", "2024-05-01", "Coffee shop"),
      b.transaction(a, "expense", "1", "2024-05-02", "coffee"),
      b.transaction(a, "expense", "1", "2024-05-03", "Card 1234", {{"payee", "The COFFEE Corner"}}),
  };
  // One "f" short of the keyword, so this row shows that matching is by exact substring and not by
  // likeness.
  const std::string miss = b.transaction(a, "expense", "1", "2024-05-04", "Cofee typo");

  auto reply = b.ok("batch_categorize_transactions", batch("COFFEE", coffee, false));
  // The reply repeats the keyword as typed, "COFFEE", while the stored rule below holds it in
  // lower case.
  EXPECT_EQ(reply,
            (OrderedJson{{"total_updated", 3}, {"keyword", "COFFEE"}, {"rule_saved", true}}));
  for (const auto& id : hits) EXPECT_EQ(category_of(b, id), coffee);
  EXPECT_EQ(category_of(b, miss), "<none>");
  auto rules = user_rules(b);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0]["pattern"], "coffee");
  EXPECT_EQ(rules[0]["category_id"], coffee);
  EXPECT_EQ(rules[0]["category_name"], "Coffee");

  // Again over every row: written and counted again, still one rule.
  reply = b.ok("batch_categorize_transactions", batch("coffee", coffee, false, true));
  EXPECT_EQ(reply["total_updated"], 3);
  EXPECT_EQ(reply["rule_saved"], true);
  // Both keywords become the pattern "coffee" for the same category, so the second save adds no
  // rule, though rule_saved is still true.
  EXPECT_EQ(user_rules(b).size(), 1u);
  // Version 1 at creation plus one for each of the two passes, even though the second pass wrote
  // the category the row already had.
  EXPECT_EQ(b.get_transaction(hits[0])["row_version"], 3);

  // Only uncategorised rows: none left, so nothing written and no rule.
  reply = b.ok("batch_categorize_transactions", batch("Coffee", coffee, true));
  EXPECT_EQ(reply,
            (OrderedJson{{"total_updated", 0}, {"keyword", "Coffee"}, {"rule_saved", false}}));
}

TEST(MoneyBatchCategorize, TheRuleIsSavedOnlyWhenAsked) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string mine = "cat_expense_groceries";
  // This row matches "market" but already has a category, so the first call must pass over it and
  // the last one must not.
  const std::string other = b.transaction(a, "expense", "1", "2024-05-01", "Market",
                                          {{"category_id", "cat_expense_coffee"}});
  const std::string fresh = b.transaction(a, "expense", "1", "2024-05-02", "Market hall");

  auto reply = b.ok("batch_categorize_transactions", batch("market", mine, true, false));
  EXPECT_EQ(reply["total_updated"], 1);
  EXPECT_EQ(reply["rule_saved"], false);
  EXPECT_EQ(category_of(b, other), "cat_expense_coffee");
  EXPECT_EQ(category_of(b, fresh), mine);

  // Saving is asked for here, but a keyword that changes no row leaves no rule behind.
  reply = b.ok("batch_categorize_transactions", batch("no such words", mine, false, true));
  EXPECT_EQ(reply["total_updated"], 0);
  EXPECT_EQ(reply["rule_saved"], false);
  EXPECT_EQ(user_rules(b).size(), 0u);

  // A deactivated category is still accepted.
  const std::string retired = new_category(b, "Retired");
  b.ok("delete_category", {{"id", retired}});
  reply = b.ok("batch_categorize_transactions", batch("market", retired, false));
  // With every row allowed, both market rows move to the new category, including the one the first
  // call skipped. The omitted saveRule again means that the rule is saved.
  EXPECT_EQ(reply["total_updated"], 2);
  EXPECT_EQ(reply["rule_saved"], true);
}

TEST(MoneyBatchCategorize, RefusalsChangeNothing) {
  Budget b;
  const std::string a = b.account("Checking");
  const std::string t = b.transaction(a, "expense", "1", "2024-05-01", "Coffee");
  struct Case {
    const char* keyword;
    const char* category;
    const char* error;
  };
  // The blank keywords include a tab, a newline and the ideographic space U+3000, so trimming has
  // to know more than ASCII blanks. The last case has a keyword that matches the row, which leaves
  // the unknown category as the only reason to refuse.
  for (const auto& c : std::vector<Case>{
           {"", "cat_expense_coffee", "Enter a keyword to categorize by."},
           {"   ", "cat_expense_coffee", "Enter a keyword to categorize by."},
           {"\t\u3000\n", "cat_expense_coffee", "Enter a keyword to categorize by."},
           {"coffee", "no-such-category", "Category not found"},
       }) {
    // Saving is asked for in each case, so a rule stored before the checks had finished would show
    // up in the count below.
    EXPECT_EQ(b.err("batch_categorize_transactions", batch(c.keyword, c.category, false, true)),
              c.error)
        << c.keyword;
  }
  EXPECT_EQ(category_of(b, t), "<none>");
  EXPECT_EQ(b.ok("get_category_rules").size(), 0u);
}

}  // namespace
}  // namespace vk::commands
