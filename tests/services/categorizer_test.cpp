/*
 * Checks how a list of rules turns a transaction or a bare text into a category, first with
 * hand-written cases, then with the built-in table, then against a second implementation. The
 * hand-written cases fix the meaning: the highest priority wins, list order breaks ties, and a
 * rule's field decides which text it reads. Reference spells out the same meaning one rule at a
 * time, and expect_same_as_reference puts equal questions to it and to Categorizer over generated
 * rules and texts. A change to the meaning therefore has to be made in the cases and in Reference
 * alike.
 */
#include "services/categorizer.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <climits>
#include <map>
#include <random>
#include <set>

#include "base/utf8.h"
#include "models/category.h"
#include "services/builtin_rules.h"

namespace vk::services {
namespace {

using models::CategoryRule;
using Answer = std::optional<std::string>;

// The category is what a match answers, so the tests use it as a label that tells which rule won.
CategoryRule rule(std::string category, std::string pattern, int32_t priority = 0,
                  std::string field = "description", bool is_regex = false) {
  // with_priority takes the field before the priority, the reverse of this helper's own order.
  auto r = CategoryRule::with_priority(std::move(category), std::move(pattern), std::move(field),
                                       priority);
  r.is_regex = is_regex;
  return r;
}

CategoryRule regex(std::string category, std::string pattern, int32_t priority = 0,
                   std::string field = "description") {
  return rule(std::move(category), std::move(pattern), priority, std::move(field), true);
}

// A missing payee and an empty one are different inputs: only the missing one lets a payee rule
// fall back to the description.
models::Transaction tx(std::string description, std::optional<std::string> payee = std::nullopt) {
  models::Transaction t;
  t.description = std::move(description);
  t.payee = std::move(payee);
  return t;
}

// Even the empty text, which an empty pattern would match, gets no answer when there are no rules.
TEST(Categorizer, EmptyRuleListAnswersNothing) {
  Categorizer c({});
  EXPECT_EQ(c.categorize(tx("anything")), std::nullopt);
  EXPECT_EQ(c.categorize(tx("", "payee")), std::nullopt);
  EXPECT_EQ(c.categorize_text("anything"), std::nullopt);
  EXPECT_EQ(c.categorize_text(""), std::nullopt);
}

TEST(Categorizer, HighestPriorityWinsAndTiesGoToTheEarlierRule) {
  struct Case {
    const char* name;
    std::vector<CategoryRule> rules;
    std::string text;
    Answer want;
  };
  // In the case of the integer extremes the best match climbs from INT32_MIN over -1 to INT32_MAX,
  // and "max" then holds its place against "max2" of equal priority. INT32_MIN must also be able
  // to win alone, so it cannot double as a mark for "nothing found yet".
  const Case cases[] = {
      {"equal priority: first in list, whatever the pattern lengths",
       {rule("short", "coffee"), rule("long", "coffee shop")},
       "Coffee Shop 12",
       "short"},
      {"equal priority, reversed list",
       {rule("long", "coffee shop"), rule("short", "coffee")},
       "Coffee Shop 12",
       "long"},
      {"a later rule of strictly higher priority replaces the earlier",
       {rule("low", "coffee", 1), rule("high", "shop", 2)},
       "coffee shop",
       "high"},
      {"a later rule of lower priority does not",
       {rule("high", "coffee", 2), rule("low", "shop", 1)},
       "coffee shop",
       "high"},
      {"the winner is found across many rules",
       {rule("a", "x", 5), rule("b", "coffee", 7), rule("c", "shop", 7), rule("d", "coffee", 6)},
       "coffee shop",
       "b"},
      {"a non-matching rule of higher priority changes nothing",
       {rule("plain", "coffee"), rule("absent", "tea", 100)},
       "coffee",
       "plain"},
      {"negative priorities and the integer extremes",
       {rule("min", "coffee", INT32_MIN), rule("neg", "coffee", -1), rule("max", "shop", INT32_MAX),
        rule("max2", "coffee", INT32_MAX)},
       "coffee shop",
       "max"},
      {"only the lowest priority matches",
       {rule("min", "coffee", INT32_MIN), rule("x", "tea")},
       "coffee",
       "min"},
      {"no rule matches", {rule("a", "coffee"), rule("b", "shop")}, "tea room", std::nullopt},
  };
  for (const auto& c : cases) {
    Categorizer cat(c.rules);
    EXPECT_EQ(cat.categorize(tx(c.text)), c.want) << c.name;
    // These rules all read the description and the transaction has no payee, so both entry points
    // must agree.
    EXPECT_EQ(cat.categorize_text(c.text), c.want) << c.name;
  }
}

TEST(Categorizer, PlainPatternsAreCaseBlindSubstrings) {
  Categorizer c({rule("coffee", "STARBUCKS"), rule("transport", "bus"), rule("q", "o'neil & co")});
  EXPECT_EQ(c.categorize(tx("Paid at StarBucks #123 Seattle")), "coffee");
  EXPECT_EQ(c.categorize(tx("BUSINESS LUNCH")), "transport");  // inside a longer word
  EXPECT_EQ(c.categorize(tx("O'NEIL & CO LLC")), "q");
  // The space breaks up "starbucks", and "bucks" does not contain "bus" either.
  EXPECT_EQ(c.categorize(tx("Star Bucks")), std::nullopt);
  EXPECT_EQ(c.categorize(tx("")), std::nullopt);

  // An empty pattern is a substring of every text, the empty one included.
  Categorizer every({rule("any", "")});
  EXPECT_EQ(every.categorize(tx("")), "any");
  EXPECT_EQ(every.categorize(tx("whatever", "someone")), "any");
  EXPECT_EQ(every.categorize_text("x"), "any");
}

TEST(Categorizer, FieldDecidesWhichTextARuleReads) {
  struct Case {
    const char* name;
    CategoryRule r;
    models::Transaction t;
    Answer want;
  };
  const Case cases[] = {
      {"payee rule, no payee: reads the description", rule("p", "acme", 0, "payee"),
       tx("ACME store"), "p"},
      {"payee rule, payee given: reads only the payee", rule("p", "acme", 0, "payee"),
       tx("ACME store", "Bob"), std::nullopt},
      {"payee rule matches the payee", rule("p", "acme", 0, "payee"), tx("groceries", "Acme Corp"),
       "p"},
      {"an empty payee is still a payee", rule("p", "acme", 0, "payee"), tx("acme", ""),
       std::nullopt},
      {"\"Payee\" is not \"payee\": reads the description", rule("p", "acme", 0, "Payee"),
       tx("acme", "Bob"), "p"},
      {"another field name reads the description", rule("p", "acme", 0, "notes"), tx("acme", "Bob"),
       "p"},
      {"an empty field name reads the description", rule("p", "acme", 0, ""), tx("acme", "Bob"),
       "p"},
      {"a description rule never reads the payee", rule("d", "acme"), tx("groceries", "Acme"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    // With a single rule in the list the answer shows directly whether that rule matched the text
    // its field selects.
    Categorizer cat({c.r});
    EXPECT_EQ(cat.categorize(c.t), c.want) << c.name;
  }

  // Rules reading different texts still rank by priority, then list order.
  models::Transaction both = tx("acme groceries", "acme");
  // Both texts contain "acme", so both rules match. An implementation that searches description
  // and payee separately has to merge the two results by priority and then by list position, not
  // prefer one text.
  EXPECT_EQ(
      Categorizer({rule("payee", "acme", 5, "payee"), rule("desc", "acme", 5)}).categorize(both),
      "payee");
  EXPECT_EQ(
      Categorizer({rule("desc", "acme", 5), rule("payee", "acme", 5, "payee")}).categorize(both),
      "desc");
  EXPECT_EQ(
      Categorizer({rule("desc", "acme", 5), rule("payee", "acme", 6, "payee")}).categorize(both),
      "payee");
}

TEST(Categorizer, BareTextConsultsOnlyDescriptionRules) {
  Categorizer c({rule("payee", "acme", 50, "payee"), rule("cap", "acme", 40, "Payee"),
                 rule("other", "acme", 30, "notes"), rule("desc", "acme store", 0)});
  // The three rules above "desc" contain "acme" and have higher priorities, but are skipped
  // because their field is not exactly "description". "desc" itself needs the longer "acme store".
  EXPECT_EQ(c.categorize_text("Acme"), std::nullopt);
  EXPECT_EQ(c.categorize_text("ACME STORE"), "desc");
  // A transaction without a payee lets the payee rule read the description, and its priority of 50
  // wins.
  EXPECT_EQ(c.categorize(tx("Acme")), "payee");  // the same rules do apply to a transaction
}

TEST(Categorizer, RegularExpressionsSearchTheLowerCasedText) {
  struct Case {
    const char* name;
    std::vector<CategoryRule> rules;
    std::string text;
    Answer want;
  };
  // The text is lower-cased but the expression is used as written, so a capital in it can match
  // only under its own case-blind flag. An expression that does not compile becomes a plain
  // pattern, which is lower-cased like the others: "[UNCLOSED" finds "[unclosed". In the last case
  // both rules match "bbb a(", the broken one as a substring, and its priority of 2 decides.
  const Case cases[] = {
      {"anchor and lower-case word match a capitalised text",
       {regex("r", "^amazon")},
       "AMAZON MKTPLACE",
       "r"},
      {"the anchor holds", {regex("r", "^amazon")}, "PAID AMAZON", std::nullopt},
      {"a capital letter in the expression never matches",
       {regex("r", "^AMAZON")},
       "AMAZON MKTPLACE",
       std::nullopt},
      {"... not even a lower-case text", {regex("r", "^AMAZON")}, "amazon", std::nullopt},
      {"the expression's own flag", {regex("r", "(?i)^AMAZON")}, "Amazon Mktplace", "r"},
      {"a search, not a whole-text match",
       {regex("r", "uber\\s+eats")},
       "ORDER UBER   EATS SF",
       "r"},
      {"non-ASCII text is lower-cased first", {regex("r", "^café de")}, "CAFÉ DE FLORE", "r"},
      {"a later regex of higher priority wins over a plain rule",
       {rule("plain", "uber"), regex("re", "ub.r", 1)},
       "uber eats",
       "re"},
      {"an earlier plain rule wins a tie with a regex",
       {rule("plain", "eats"), regex("re", "ub.r")},
       "uber eats",
       "plain"},
      {"an earlier regex wins a tie with a plain rule",
       {regex("re", "ub.r"), rule("plain", "eats")},
       "uber eats",
       "re"},
      {"a regex payee rule reads the payee",
       {regex("p", "^bob", 0, "payee"), rule("d", "groceries")},
       "groceries",
       "d"},
      // Not valid expressions: matched as plain text, metacharacters and all.
      {"an unclosed parenthesis falls back to a substring",
       {regex("r", "star(")},
       "PAID STAR( COFFEE",
       "r"},
      {"... and no longer acts as an expression",
       {regex("r", "star(")},
       "star coffee",
       std::nullopt},
      {"an unclosed class falls back too", {regex("r", "[UNCLOSED")}, "an [unclosed one", "r"},
      {"a bad expression among good ones",
       {regex("bad", "a(", 2), regex("good", "b+")},
       "bbb a(",
       "bad"},
  };
  for (const auto& c : cases) {
    Categorizer cat(c.rules);
    EXPECT_EQ(cat.categorize(tx(c.text)), c.want) << c.name;
  }
  // The table above has no payees, so its payee rule was tried on the description. Here a payee is
  // given and takes the description's place, even when only the description would match.
  Categorizer payee({regex("p", "^bob", 0, "payee")});
  EXPECT_EQ(payee.categorize(tx("groceries", "BOB'S SHOP")), "p");
  EXPECT_EQ(payee.categorize(tx("bob", "Alice")), std::nullopt);
}

TEST(Categorizer, UsesTheFullUnicodeLowerCaseMapping) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"ÉCOLE Müller", "école müller"},
      {"İstanbul", "i\u0307stanbul"},  // full mapping: i + combining dot above
      {"ΟΔΟΣ ΑΘΗΝΑΣ", "οδος αθηνας"},  // final sigma at the end of each word
      {"\u212A", "k"},                 // Kelvin sign becomes ASCII
      {"\u1E9E", "ß"},
      {"ABC xyz 123", "abc xyz 123"},
      {"a\xFFz", "a\uFFFDz"},  // ill-formed UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(base::full_lower_case(c.in), c.out) << c.in;

  // Patterns go through the same mapping as the texts, so these capital forms can match lower-case
  // input.
  Categorizer cat({rule("cafe", "CAFÉ"), rule("kroger", "kroger"), rule("ist", "İSTANBUL"),
                   rule("greek", "ΟΔΟΣ")});
  EXPECT_EQ(cat.categorize(tx("Le Café Bleu")), "cafe");
  EXPECT_EQ(cat.categorize(tx("LE CAFÉ BLEU")), "cafe");
  // Case is ignored but accents are not.
  EXPECT_EQ(cat.categorize(tx("Le Cafe Bleu")), std::nullopt);
  EXPECT_EQ(cat.categorize(tx("\u212AROGER #12")), "kroger");
  EXPECT_EQ(cat.categorize(tx("İstanbul Kebab")), "ist");
  // The lowered pattern has a combining dot after its first letter, which this plain text lacks.
  EXPECT_EQ(cat.categorize(tx("istanbul kebab")), std::nullopt);
  // The pattern lowers to a word ending in final sigma, the form this text already has.
  EXPECT_EQ(cat.categorize(tx("οδος 5")), "greek");
}

TEST(BuiltinRules, TableHoldsTheGroupsInOrder) {
  struct Group {
    const char* category;
    int32_t priority;
    size_t count;
  };
  // Each entry stands for a run of count consecutive rules, and its place in this list is the
  // group's number. Order matters because ties go to the earlier rule. Adding a pattern to the
  // table means raising the count of its group here and the total below.
  const Group groups[] = {
      {"cat_expense_credit_card", 10, 17},
      {"cat_expense_gas", 10, 26},
      {"cat_expense_loan", 10, 11},
      {"cat_income_salary", 0, 7},
      {"cat_income_investment", 0, 5},
      {"cat_expense_mortgage", 0, 7},
      {"cat_expense_housing", 0, 5},
      {"cat_expense_insurance", 0, 18},
      {"cat_expense_utilities", 0, 23},
      {"cat_expense_phone", 0, 19},
      {"cat_expense_professional", 0, 30},
      {"cat_expense_groceries", 0, 25},
      {"cat_expense_dining", 0, 17},
      {"cat_expense_dining", 0, 34},
      {"cat_expense_dining", 0, 9},
      {"cat_expense_coffee", 0, 13},
      {"cat_expense_gas", 0, 21},
      {"cat_expense_rideshare", 0, 1},
      {"cat_expense_rideshare", 0, 1},
      {"cat_expense_rideshare", 0, 1},
      {"cat_expense_transportation", 0, 16},
      {"cat_expense_streaming", 0, 28},
      {"cat_expense_music", 0, 9},
      {"cat_expense_gaming", 0, 11},
      {"cat_expense_news", 0, 20},
      {"cat_expense_apps", 0, 27},
      {"cat_expense_healthcare", 0, 21},
      {"cat_expense_shopping", 0, 39},
      {"cat_expense_entertainment", 0, 32},
      {"cat_expense_personal", 0, 14},
      {"cat_expense_education", 0, 14},
      {"cat_expense_travel", 0, 26},
      {"cat_expense_pets", 0, 12},
      {"cat_expense_gifts", 0, 11},
      {"cat_expense_fees", 0, 11},
  };
  auto table = builtin_rules();
  ASSERT_EQ(table.size(), 581u);

  // Each rule must point at one of the default categories, so their ids are collected for the
  // lookup.
  std::set<std::string> builtin_categories;
  for (const auto& c : models::get_default_categories()) builtin_categories.insert(c.id);

  // Runs on through the table across all groups, so a wrong count shifts every later group and
  // shows up as mismatches.
  size_t at = 0;
  std::set<std::string_view> named;
  std::map<std::string_view, int> seen;
  for (size_t g = 0; g < std::size(groups); ++g) {
    for (size_t k = 0; k < groups[g].count; ++k, ++at) {
      // Has to stop the test before the indexing below: counts adding up to more than the table
      // holds would read past its end.
      ASSERT_LT(at, table.size());
      const auto& r = table[at];
      EXPECT_EQ(r.group, static_cast<int>(g + 1)) << r.pattern;
      EXPECT_EQ(r.category_id, groups[g].category) << r.pattern;
      EXPECT_EQ(r.priority, groups[g].priority) << r.pattern;
      // Patterns are stored in lower case already, so mapping them again must change nothing.
      EXPECT_EQ(base::full_lower_case(r.pattern), r.pattern);
      // An empty pattern would match every description.
      EXPECT_FALSE(r.pattern.empty());
      EXPECT_TRUE(builtin_categories.count(std::string(r.category_id))) << r.category_id;
      named.insert(r.category_id);
      ++seen[r.pattern];
    }
  }
  EXPECT_EQ(at, table.size());
  // There are 35 groups but fewer categories: dining and rideshare have three groups each and gas
  // has two, which takes away five.
  EXPECT_EQ(named.size(), 30u);
  // Four words sit in two groups each; no other pattern repeats.
  std::map<std::string_view, int> repeated;
  // Rules with the same pattern match the same descriptions, so the later one can win only with a
  // higher priority. A new repeat is thus likely to be a rule without effect.
  for (const auto& [p, n] : seen)
    if (n > 1) repeated[p] = n;
  EXPECT_EQ(repeated, (std::map<std::string_view, int>{
                          {"chatgpt", 2}, {"cloudflare", 2}, {"frontier", 2}, {"openai", 2}}));
}

TEST(BuiltinRules, DefaultRulesAreFreshDescriptionRulesInTableOrder) {
  // Two separate calls are compared to show that the rules are equal in content but do not share
  // ids.
  auto a = get_default_rules();
  auto b = get_default_rules();
  auto table = builtin_rules();
  ASSERT_EQ(a.size(), table.size());
  ASSERT_EQ(b.size(), table.size());
  std::set<std::string> ids;
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].pattern, table[i].pattern);
    EXPECT_EQ(a[i].category_id, table[i].category_id);
    EXPECT_EQ(a[i].priority, table[i].priority);
    EXPECT_EQ(a[i].field, "description");
    EXPECT_FALSE(a[i].is_regex);
    EXPECT_EQ(b[i].pattern, a[i].pattern);
    ids.insert(a[i].id);
    ids.insert(b[i].id);
  }
  // A set drops duplicates, so it reaches this size only if no id occurs twice within a list or
  // across the two.
  EXPECT_EQ(ids.size(), 2 * a.size());
}

TEST(BuiltinRules, MapDescriptionsToTheirCategories) {
  // These answers depend on the whole table. A new pattern takes over one of these texts if it
  // occurs in it and has a higher priority, or the same priority and an earlier place.
  const std::pair<const char*, Answer> cases[] = {
      // priority 10 beats an earlier or later store name
      {"KROGER FUEL #123", "cat_expense_gas"},
      {"KROGER #456", "cat_expense_groceries"},
      {"WALMART FUEL 0042", "cat_expense_gas"},
      {"WAL-MART SUPERCENTER", "cat_expense_shopping"},
      {"COSTCO GAS", "cat_expense_gas"},
      {"SALLIE MAE LOAN", "cat_expense_loan"},
      // equal priority: the earlier group
      {"COSTCO WHOLESALE #12", "cat_expense_groceries"},
      {"T-MOBILE AUTOPAY", "cat_expense_phone"},
      {"VET CLINIC", "cat_expense_healthcare"},
      {"CROSSFIT ELEMENT", "cat_expense_shopping"},
      {"FRONTIER COMMUNICATIONS", "cat_expense_utilities"},
      {"OPENAI *CHATGPT SUBSCR", "cat_expense_professional"},
      {"Business", "cat_expense_transportation"},
      // multi-word names
      {"BANK OF AMERICA CARD PAYMENT", "cat_expense_credit_card"},
      {"Whole Foods Market", "cat_expense_groceries"},
      {"JACK IN THE BOX 0123", "cat_expense_dining"},
      {"Direct Deposit ACME", "cat_income_salary"},
      {"Quicken Loans", "cat_expense_mortgage"},
      {"ATM FEE", "cat_expense_fees"},
      {"STARBUCKS Café", "cat_expense_coffee"},
      // web domains
      {"AMAZON.COM*2K4", "cat_expense_shopping"},
      {"Booking.com Amsterdam", "cat_expense_travel"},
      {"CHEWY.COM", "cat_expense_pets"},
      {"zzqx 9981", std::nullopt},
  };
  // The default rules all read the description, so both entry points must give the same answer for
  // each text.
  Categorizer c(get_default_rules());
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(c.categorize(tx(text)), want) << text;
    EXPECT_EQ(c.categorize_text(text), want) << text;
  }
  EXPECT_EQ(c.categorize(tx("zzqx 9981", "Starbucks")), std::nullopt);  // payee never read
}

// The meaning of the rules, one rule after another, written for clarity.
class Reference {
 public:
  explicit Reference(std::vector<CategoryRule> rules) : rules_(std::move(rules)) {
    RE2::Options quiet;
    // Rules with broken expressions are a normal input here and would otherwise fill the log.
    quiet.set_log_errors(false);
    for (const auto& r : rules_) {
      // Both vectors get one entry for each rule, plain or not, so that index i means the same
      // rule in all three.
      lowered_patterns_.push_back(lower(r.pattern));
      // Compiled from the pattern as written, because lower-casing could change its meaning: \S
      // would turn into \s. An RE2 object cannot be copied or moved, hence the pointer.
      expressions_.push_back(std::make_unique<RE2>(r.pattern, quiet));
    }
  }

  // payee == nullptr asks the bare-text question.
  Answer answer(const std::string& description, const std::optional<std::string>* payee) const {
    // payee has three states: a null pointer for bare text, a pointer to an empty optional for a
    // transaction without a payee, and a pointer to a value.
    const std::string low_description = lower(description);
    const std::string low_payee = (payee && payee->has_value()) ? lower(**payee) : "";
    // Points into rules_, which does not change during the search.
    const CategoryRule* best = nullptr;
    for (size_t i = 0; i < rules_.size(); ++i) {
      const auto& r = rules_[i];
      // Bare text skips other fields altogether, while for a transaction an unknown field name
      // falls through to the description.
      if (payee == nullptr && r.field != "description") continue;
      bool reads_payee = payee != nullptr && r.field == "payee" && payee->has_value();
      const std::string& text = reads_payee ? low_payee : low_description;
      // An expression that failed to compile takes the substring branch, like a plain rule.
      bool hit = (r.is_regex && expressions_[i]->ok())
                     ? RE2::PartialMatch(text, *expressions_[i])
                     : text.find(lowered_patterns_[i]) != std::string::npos;
      // The strict comparison keeps the earlier rule on a tie: after a match at 7, another at 7
      // changes nothing and one at 8 takes over.
      if (hit && (best == nullptr || r.priority > best->priority)) best = &r;
    }
    if (best == nullptr) return std::nullopt;
    return best->category_id;
  }

 private:
  static std::string lower(const std::string& s) {
    auto u = icu::UnicodeString::fromUTF8(s);
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
  }
  // The three vectors run in parallel by index and are filled only in the constructor.
  std::vector<CategoryRule> rules_;
  std::vector<std::string> lowered_patterns_;
  std::vector<std::unique_ptr<RE2>> expressions_;
};

// A failed ASSERT leaves this function but not the calling test, so one call reports at most one
// mismatch and later calls still run.
void expect_same_as_reference(
    const std::vector<CategoryRule>& rules,
    const std::vector<std::pair<std::string, std::optional<std::string>>>& inputs) {
  Categorizer c(rules);
  Reference ref(rules);
  for (const auto& [description, payee] : inputs) {
    // The address of payee is passed even when it holds no value, since a null pointer would ask
    // the bare-text question instead.
    ASSERT_EQ(c.categorize(description, payee), ref.answer(description, &payee))
        << description << " / " << payee.value_or("(no payee)");
    ASSERT_EQ(c.categorize_text(description), ref.answer(description, nullptr)) << description;
  }
}

TEST(Categorizer, AgreesWithRuleByRuleMatching) {
  // A fixed seed repeats the same number sequence on each run, so a mismatch can be reproduced.
  std::mt19937 rng(20240515);
  // n must not be zero, as it is the divisor.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto upper = [](const std::string& s) {
    auto u = icu::UnicodeString::fromUTF8(s);
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
  };

  // Built-in table plus user rules of every kind, on realistic texts.
  auto table = builtin_rules();
  // Covers plain rules on each kind of field, valid and broken expressions, one with capitals that
  // cannot match lowered text, and a non-ASCII pattern. The priority of 100 outranks the built-in
  // maximum of 10.
  std::vector<CategoryRule> rules = {
      rule("u_coffee", "blue bottle", 100), rule("u_payee", "acme", 100, "payee"),
      rule("u_cap", "market", 50, "Payee"), rule("u_note", "fuel", 5, "notes"),
      regex("u_re", "^pos\\s+\\d+", 100),   regex("u_re_bad", "kiosk(", 0),
      regex("u_re_caps", "NETFLIX", 100),   regex("u_re_payee", "^bob", 20, "payee"),
      rule("u_unicode", "MÜNCHEN", 0),
  };
  // The built-in rules come last, so a user rule of priority 0 wins its ties against them.
  for (auto& r : get_default_rules()) rules.push_back(std::move(r));

  // The last two entries change their byte length when lowered, which moves everything that
  // follows them.
  const char* noise[] = {"POS 1234 ", "",       "ACH DEBIT ", "purchase ",
                         "Paid to ",  "CAFÉ ",  " #0042",     " SEATTLE WA",
                         " München",  "\u212A", "İ"};
  std::vector<std::pair<std::string, std::optional<std::string>>> inputs;
  for (size_t i = 0; i < 3000; ++i) {
    // Building the text around a table pattern makes sure that most inputs match some rule.
    std::string p(table[pick(table.size())].pattern);
    if (pick(2)) p = upper(p);
    std::string d = std::string(noise[pick(std::size(noise))]) + p + noise[pick(std::size(noise))];
    // About a third of the texts get a second pattern, so that priority and order have to decide
    // between several matches.
    if (pick(3) == 0) d += " " + std::string(table[pick(table.size())].pattern);
    // Roughly one text in ten is replaced by one that takes nothing from the table, to reach the
    // case without a match.
    if (pick(10) == 0) d = "zzqx " + std::to_string(i);
    std::optional<std::string> payee;
    if (pick(3) == 0)
      payee = std::string(pick(2) ? "Acme Co" : "") + (pick(2) ? " bob" : " Market");
    inputs.emplace_back(d, payee);
  }
  expect_same_as_reference(rules, inputs);
  // The second run leaves out the user rules, whose high priorities hide built-in matches in the
  // first.
  expect_same_as_reference(get_default_rules(), inputs);

  // Random overlapping patterns over a tiny alphabet, random priorities and
  // fields: the overlaps are what a one-pass matcher gets wrong.
  const std::string alphabet[] = {"a", "b", "A", "B", "é", "É", " "};
  auto word = [&](size_t max) {
    std::string s;
    // The length runs from 0 to max inclusive, so empty words do occur.
    for (size_t n = pick(max + 1); n > 0; --n) s += alphabet[pick(std::size(alphabet))];
    return s;
  };
  // The last two names send a rule to the description of a transaction but exclude it from bare
  // text.
  const char* fields[] = {"description", "payee", "Payee", ""};
  for (int round = 0; round < 200; ++round) {
    std::vector<CategoryRule> random_rules;
    for (size_t n = 1 + pick(12); n > 0; --n) {
      // The category is numbered by list position, so a mismatch shows exactly which rule was
      // chosen. Priorities run from -1 to 2, and with up to 12 rules ties are frequent. The cast
      // comes before the subtraction to keep it signed.
      auto r = rule("c" + std::to_string(random_rules.size()), word(4),
                    static_cast<int32_t>(pick(4)) - 1, fields[pick(std::size(fields))]);
      if (pick(6) == 0) {
        r.is_regex = true;
        // Half of these are anchored and valid; the other half end in an open parenthesis, do not
        // compile and are matched as plain text.
        r.pattern = pick(2) ? "^" + word(2) : word(2) + "(";
      }
      // Three out of four empty patterns are replaced, since one that matches everything hides
      // each rule of lower priority and each later one of equal priority.
      if (r.pattern.empty() && pick(4) != 0) r.pattern = "b";  // keep empty patterns rare
      random_rules.push_back(std::move(r));
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> texts;
    for (int k = 0; k < 30; ++k)
      texts.emplace_back(word(10), pick(2) ? std::optional<std::string>(word(6)) : std::nullopt);
    expect_same_as_reference(random_rules, texts);
  }
}

}  // namespace
}  // namespace vk::services
