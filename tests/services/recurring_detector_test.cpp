/*
 * Checks how transactions are gathered into recurring payments, from the grouping key of a
 * description to the candidates worked out from a database. The builders at the top make series
 * with chosen gaps and amounts; the tests pass them to detect_recurring_transactions and compare
 * frequency, confidence, amounts and the fields taken from single members. Limits sit in tables,
 * so a changed limit shows up as one failing row. Later tests cover the JSON form, the category
 * suggestions added in place to finished candidates, and the same path starting from stored rows.
 * The tests share no state: the one that needs a database makes its own in a temporary folder.
 */
#include "services/recurring_detector.h"

#include <gtest/gtest.h>

#include "database/database.h"
#include "database/db_support.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/category.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"
#include "models/transaction.h"
#include "services/recurring_detector_store.h"

namespace vk::services {
namespace {

using models::Date;
using models::Decimal;
using models::RecurrenceFrequency;
using models::Transaction;
using models::TransactionType;

// The text must be a readable date, because the parse result is dereferenced without a test.
Date day(std::string_view text) { return *Date::parse(text); }
// As with day(), the text must parse. The scale of the text matters to the tests that compare
// to_string(), where "0.00" and "0" differ.
Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// The defaults let a test name just what it is about: an expense of 15.99 on account "acc-1".
// Tests that depend on the type or the account pass their own.
Transaction tx(std::string description, std::string_view date, std::string_view amount = "15.99",
               TransactionType type = TransactionType::Expense, std::string account = "acc-1") {
  return Transaction::create(std::move(account), type, dec(amount), day(date),
                             std::move(description));
}

// A series of one description: the first date, then one amount per member
// with the gap in days before it.
std::vector<Transaction> series(const std::string& description, std::string_view first,
                                const std::vector<int>& gaps,
                                const std::vector<const char*>& amounts) {
  // gaps needs at least one entry fewer than amounts, since member i reads gaps[i - 1]. The
  // members come out oldest first.
  std::vector<Transaction> out;
  Date d = day(first);
  for (size_t i = 0; i < amounts.size(); ++i) {
    // Each gap is added to the date before it, not to the first date: gaps {30, 30} from
    // 2024-01-01 give 2024-01-31 and then 2024-03-01, as February 2024 has 29 days.
    if (i > 0) d = *d.add_days(gaps[i - 1]);
    out.push_back(tx(description, d.to_string(), amounts[i]));
  }
  return out;
}

// Repeats the pointer, not the text, so the amount must outlive the vector. The string literals
// used here do.
std::vector<const char*> same(size_t n, const char* amount = "10") {
  return std::vector<const char*>(n, amount);
}

// The key decides which rows count as the same payment, so the pairs pin its steps down:
// lower-casing, collapsing white space and cutting the trailing run of digits and "#". "Rent
// March 2024" loses "2024" and the space before it and becomes "rent march". An empty result means
// that the text names nothing to group by.
TEST(RecurringGroupKey, NormalisesDescriptions) {
  const std::pair<const char*, const char*> cases[] = {
      {"SHOP #123", "shop"},
      {"shop  456", "shop"},
      {"  Netflix.com\t 0042 ", "netflix.com"},
      {"Rent   March 2024", "rent march"},
      {"7eleven Store 9", "7eleven store"},         // inner digits stay
      {"abc 12 # 3", "abc 12 #"},                   // one pass of trailing removal
      {"Gym\u00a0\u00a0Club\u2003#7", "gym club"},  // Unicode white space
      {"ÉCOLE Ⅻ", "école"},                         // letter numbers are numeric
      {"Tax²", "tax"},                              // so are superscripts
      {"ΣΟΦΙΑ", "σοφια"},                           // full lower-casing
      {"12345", ""},
      {" # 42 #", "# 42"},  // only the trailing run goes
      {"#1002", ""},
      {"", ""},
  };
  for (const auto& [in, key] : cases) EXPECT_EQ(recurring_group_key(in), key) << in;
}

// The three rows lie exactly 30 days apart with equal amounts, so they would pass as monthly if
// descriptions were ignored. Split by description, each group has one member and thus no interval
// to judge.
TEST(RecurringDetector, NothingToFind) {
  EXPECT_TRUE(detect_recurring_transactions({}).empty());
  EXPECT_TRUE(detect_recurring_transactions(
                  {tx("Coffee", "2024-01-01"), tx("Books", "2024-01-31"), tx("Fuel", "2024-03-01")})
                  .empty());
}

// One group per row: the intervals between its members, their amounts, and
// what the detector must make of them.
TEST(RecurringDetector, FrequencyDeviationAndConfidence) {
  // gaps holds one entry fewer than amounts. The rejected rows carry a confidence of 0 as a
  // filler, which is not compared.
  struct Case {
    const char* name;
    std::vector<int> gaps;
    std::vector<const char*> amounts;
    std::optional<RecurrenceFrequency> frequency;  // none: rejected
    double confidence;                             // checked to 1e-3 unless exact
    // Set where a tolerance of 1e-3 would hide the point: a score sitting exactly on the 0.5
    // cut-off, or one just under 1.
    bool exact = false;
  };
  using F = RecurrenceFrequency;
  // Rows come in pairs on either side of a limit. Gaps of 10 and 11 average 10.5, which is 3.5
  // days from both 7 and 14; weekly wins the tie but tolerates 3 days, as the single gap of 10
  // shows, so the group is dropped and not tried as biweekly. Three uneven amounts at 30 days
  // score exactly 0.5 and are kept, while two are not, so the cut-off itself still passes.
  const Case cases[] = {
      {"same day", {0}, same(2), std::nullopt, 0},
      {"weekly", {7, 7, 7}, same(4), F::Weekly, 0.733},
      {"10 days: weekly at its limit", {10}, same(2), F::Weekly, 0.538},
      {"10 and 11: tie goes to weekly, too far", {10, 11}, same(3), std::nullopt, 0},
      {"19 days: biweekly at its limit", {19}, same(2), F::Biweekly, 0.560},
      {"20 days: past the biweekly limit", {20}, same(2), std::nullopt, 0},
      {"30 days", {30}, same(2), F::Monthly, 0.667},
      {"37 days: monthly at its limit", {37}, same(2), F::Monthly, 0.597},
      {"38 days: past the monthly limit", {38}, same(2), std::nullopt, 0},
      {"106 days: quarterly at its limit", {106}, same(2), F::Quarterly, 0.617},
      {"107 days", {107}, same(2), std::nullopt, 0},
      {"395 days: yearly at its limit", {395}, same(2), F::Yearly, 0.642},
      {"396 days", {396}, same(2), std::nullopt, 0},
      {"three inconsistent monthly", {30, 30}, {"10", "20", "10"}, F::Monthly, 0.5, true},
      {"two inconsistent monthly", {30}, {"10", "20"}, std::nullopt, 0},
      {"twelve monthly", std::vector<int>(11, 30), same(12), F::Monthly, 0.9999999999999999, true},
      {"twenty monthly", std::vector<int>(19, 30), same(20), F::Monthly, 0.9999999999999999, true},
      {"100, 50, 100 around a month", {31, 29}, {"100", "50", "100"}, std::nullopt, 0},
  };
  // Every row uses the same description and first date, so a difference in the outcome comes from
  // the gaps and amounts alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found =
        detect_recurring_transactions(series("Bill", "2024-01-01", c.gaps, c.amounts));
    // A rejected group must leave no candidate at all, not one with a low confidence.
    if (!c.frequency) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    // The size is asserted before found[0] is read. A failure here ends the whole test, so the
    // rows after it are not run.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].frequency, *c.frequency);
    EXPECT_EQ(found[0].occurrence_count, c.amounts.size());
    if (c.exact)
      EXPECT_EQ(found[0].confidence, c.confidence);
    else
      EXPECT_NEAR(found[0].confidence, c.confidence, 1e-3);
    // These two bounds hold for any accepted group. Twelve and twenty members give the same score,
    // so more occurrences stop adding to it by then, and rounding must not lift it to a full 1.0.
    EXPECT_GE(found[0].confidence, 0.5);
    EXPECT_LT(found[0].confidence, 1.0);
  }
}

// An amount may differ from the mean by up to a tenth of the mean's magnitude, the limit included.
// For 90, 110.01 and 100.005 the mean is 100.005 and the allowance 10.0005, but 90 is 10.005 away,
// so the group is uneven.
TEST(RecurringDetector, AmountConsistency) {
  struct Case {
    std::vector<const char*> amounts;
    bool consistent;
    const char* average;
  };
  // The uneven rows have three amounts on purpose: the table above shows that two uneven monthly
  // amounts are rejected, which would leave nothing to inspect. The averages are compared as text,
  // so "0.00" also fixes the scale.
  const Case cases[] = {
      {{"90", "110"}, true, "100"},  // exactly 10 % off the mean
      {{"90", "110.01", "100.005"}, false, "100.005"},
      {{"0", "0.00"}, true, "0.00"},
      {{"-50", "-55"}, true, "-52.5"},  // the mean's magnitude sets the allowance
      {{"10", "10", "20"}, false, "13.333333333333333333333333333"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.average);
    // One gap of 30 days fewer than there are amounts, as series() expects, which makes every
    // group monthly.
    const auto found = detect_recurring_transactions(
        series("Gym", "2024-01-05", std::vector<int>(c.amounts.size() - 1, 30), c.amounts));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].amount_is_consistent, c.consistent);
    EXPECT_EQ(found[0].average_amount.to_string(), c.average);
  }
}

// Shows which member each field of a candidate comes from. The three members differ in account,
// type, payee and category, so taking a field from the wrong one changes the result.
TEST(RecurringDetector, CandidateFields) {
  // Newest first, as the store lists them; one group under three spellings.
  auto newest = tx("SHOP #125", "2024-03-16", "10", TransactionType::Expense, "acc-new");
  newest.category_id = "cat-shop";
  auto middle = tx("shop  124", "2024-02-15", "10");
  middle.payee = "Shop Ltd";
  auto oldest = tx("Shop#123", "2024-01-15", "10", TransactionType::Transfer, "acc-old");
  oldest.category_id = "cat-shop";
  // The list holds copies of the three rows, so the change made to middle further down cannot
  // affect this first result. The input runs newest first, yet occurrence_dates must come out
  // oldest first.
  const auto found = detect_recurring_transactions({newest, middle, oldest});
  ASSERT_EQ(found.size(), 1u);
  const auto& c = found[0];
  EXPECT_EQ(c.description, "shop");
  EXPECT_EQ(c.payee, "Shop Ltd");
  EXPECT_EQ(c.transaction_type, TransactionType::Transfer);  // the oldest member's
  EXPECT_EQ(c.account_id, "acc-new");                        // the newest member's
  EXPECT_EQ(c.category_id, "cat-shop");  // members without a category do not disagree
  EXPECT_FALSE(c.suggested_category_id);
  EXPECT_EQ(c.typical_day_of_month, 15u);  // (15 + 15 + 16) / 3, rounded down
  EXPECT_EQ(
      models::encode(c).dump(),
      R"({"description":"shop","payee":"Shop Ltd","frequency":"monthly",)"
      R"("average_amount":"10","amount_is_consistent":true,"transaction_type":"transfer",)"
      R"("occurrence_count":3,"occurrence_dates":["2024-01-15","2024-02-15","2024-03-16"],)"
      R"("typical_day_of_month":15,"confidence":)" +
          nlohmann::json(c.confidence).dump() +
          R"(,"account_id":"acc-new","category_id":"cat-shop","suggested_category_id":null})");

  // Now two members name different categories, cat-shop and cat-other. The candidate then carries
  // none, instead of picking the more frequent one.
  middle.category_id = "cat-other";
  const auto mixed = detect_recurring_transactions({newest, middle, oldest});
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_FALSE(mixed[0].category_id);

  // A day of the month means nothing for a weekly payment, so the field stays empty.
  const auto weekly = detect_recurring_transactions(series("Club", "2024-01-01", {7}, same(2)));
  ASSERT_EQ(weekly.size(), 1u);
  EXPECT_FALSE(weekly[0].typical_day_of_month);
}

// Mixes one real monthly payment with groups that look regular but must not be reported. Just the
// three rent rows may come through.
TEST(RecurringDetector, LeavesOutWhatNamesNoRepeatingPayment) {
  auto rows = series("Rent", "2024-01-01", {30, 30}, same(3, "900"));
  // Split parents share the date and text of their parts; counted, they would
  // add a zero-day interval and the rent would not be found.
  auto parent = tx("Rent", "2024-01-31", "900");
  // The flag alone takes this row out. Its description, date and amount match the second rent
  // payment, which series() puts on 2024-01-31.
  parent.is_split = true;
  rows.push_back(parent);
  // Cheque numbers have no key: they are not one payee paid monthly.
  for (const auto& t : series("1001", "2024-01-03", {30, 30}, same(3, "50"))) rows.push_back(t);
  rows.push_back(tx("#1002", "2024-03-05", "50"));
  // Equal amounts 30 days apart would make a perfect monthly group, so it is the description, made
  // of numbers alone, that keeps these rows out.
  for (const auto& t : series("12 34", "2024-01-07", {30, 30}, same(3, "20"))) rows.push_back(t);
  // Amounts too large to add up cannot give a truthful mean.
  for (const auto& t : series("Huge", "2024-01-01", {30},
                              {"79228162514264337593543950335", "79228162514264337593543950335"}))
    rows.push_back(t);

  const auto found = detect_recurring_transactions(rows);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, "rent");
  // A count of 4 here would mean that the split parent had been taken in as a member.
  EXPECT_EQ(found[0].occurrence_count, 3u);
}

// The weakest group goes in first, so results left in input order would fail. Phone has six
// members and Water three at the same spacing, and the 10-day pair scores just about 0.538.
TEST(RecurringDetector, HighestConfidenceFirst) {
  std::vector<Transaction> rows = series("Weekly thing", "2024-01-01", {10}, same(2));
  for (const auto& t : series("Phone", "2024-01-01", std::vector<int>(5, 30), same(6)))
    rows.push_back(t);
  for (const auto& t : series("Water", "2024-01-01", {30, 30}, same(3))) rows.push_back(t);
  const auto found = detect_recurring_transactions(rows);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].description, "phone");
  EXPECT_EQ(found[1].description, "water");
  EXPECT_EQ(found[2].description, "weekly thing");
}

// The reader takes looser input than the writer produces: an amount given as a number, a whole
// number for the confidence, an unknown member. A null payee and a missing typical_day_of_month
// both read as empty.
TEST(DetectedRecurringJson, ReadsWhatTheInterfaceSendsBack) {
  const auto c = models::decode<DetectedRecurring>(nlohmann::json::parse(R"({
      "description": "gym", "frequency": "monthly", "average_amount": 29.5,
      "amount_is_consistent": true, "transaction_type": "expense", "occurrence_count": 4,
      "occurrence_dates": ["2024-01-05"], "confidence": 1, "account_id": "a",
      "payee": null, "extra": "ignored"})"));
  EXPECT_EQ(c.average_amount.to_string(), "29.5");
  EXPECT_EQ(c.confidence, 1.0);
  EXPECT_FALSE(c.payee);
  EXPECT_FALSE(c.typical_day_of_month);

  // Returns the message of the refusal, or "accepted" when the text decodes, so an unexpected
  // success fails the comparison with a readable value.
  auto refusal = [](const char* text) {
    try {
      models::decode<DetectedRecurring>(nlohmann::json::parse(text));
    } catch (const models::DecodeError& e) {
      return std::string(e.what());
    }
    return std::string("accepted");
  };
  // The missing payee, second in the order, is not reported because it is optional. The first
  // required member that is absent, frequency, is the one named.
  EXPECT_EQ(refusal(R"({"description": "gym"})"), "missing field `frequency`");
  EXPECT_EQ(refusal(R"(["gym", null, "monthly"])"),
            "invalid length 3, expected struct DetectedRecurring with 13 elements");
  // The array form carries the members in order.
  const auto round = models::decode<DetectedRecurring>(nlohmann::json::parse(
      R"(["gym", "Gym Co", "weekly", "12", false, "income", 2, ["2024-01-01", "2024-01-08"],
          null, 0.75, "a", null, "cat"])"));
  // The array has 13 entries with null holding the place of an empty member. A shift by one
  // position would put "cat" or "Gym Co" in the wrong field.
  EXPECT_EQ(round.payee, "Gym Co");
  EXPECT_EQ(round.frequency, RecurrenceFrequency::Weekly);
  EXPECT_EQ(round.suggested_category_id, "cat");
}

// Covers the order in which suggestions are looked up. Patterns of description rules are tried on
// the payee and then on the description; a candidate that already has a category is skipped.
TEST(CategorySuggestions, FromDescriptionRulesOnly) {
  using models::CategoryRule;
  // The first argument is the category to suggest and the second the pattern. The payee rule has
  // an explicit priority and would match "Acme Fitness", so it would show up in cs[1] if it took
  // part.
  const std::vector<CategoryRule> rules = {
      CategoryRule::with_priority("by-payee", "acme", "payee", 50),  // payee rules never take part
      CategoryRule::create("streaming", "netflix", "description"),
      CategoryRule::create("fitness", "gym", "description"),
  };
  auto candidate = [](std::string description, std::optional<std::string> payee) {
    DetectedRecurring c;
    c.description = std::move(description);
    c.payee = std::move(payee);
    return c;
  };
  std::vector<DetectedRecurring> cs = {
      candidate("nflx", "Netflix Inc"),    // the payee is asked first
      candidate("gym", "Acme Fitness"),    // payee finds nothing: the description
      candidate("acme", std::nullopt),     // nothing found keeps an earlier suggestion
      candidate("netflix", std::nullopt),  // already categorised: untouched
  };
  // These two are set after the list is built because candidate() fills in just the description
  // and the payee.
  cs[2].suggested_category_id = "kept";
  cs[3].category_id = "mine";
  // Works in place on the candidates, so the checks below read the same vector.
  enhance_with_category_suggestions(cs, rules);
  EXPECT_EQ(cs[0].suggested_category_id, "streaming");
  EXPECT_EQ(cs[1].suggested_category_id, "fitness");
  EXPECT_EQ(cs[2].suggested_category_id, "kept");
  EXPECT_FALSE(cs[3].suggested_category_id);
}

// Runs the whole path on a real database: rows are stored, read back, grouped and matched against
// the stored rules.
TEST(StoredRecurringCandidates, DetectsAndSuggestsFromTheStore) {
  namespace repo = database::repository;
  // Declared before the database so that it is destroyed after it; the file is closed before its
  // folder goes away.
  database::testing::TempDir dir;
  database::Database db(dir / "vornkettle.db");
  const auto found = db.with_connection([](database::Connection& c) {
    auto a = models::Account::create("Checking", models::AccountType::Checking);
    a.id = "chk";
    repo::create_account(c, a);
    auto cat = models::Category::create("Streaming", models::CategoryType::Expense, "#fff");
    cat.id = "stream";
    repo::create_category(c, cat);
    repo::create_category_rule(c, models::CategoryRule::create("stream", "netflix", "description"));
    // The gaps 31, 29 and 31 keep the payment on the 3rd from January to April 2024. Each row is
    // taken by value, as its account must change from the default "acc-1" to the one created
    // above.
    for (auto t : series("NETFLIX #1", "2024-01-03", {31, 29, 31}, same(4, "15.49"))) {
      t.account_id = "chk";
      repo::create_transaction(c, t);
    }
    return load_recurring_candidates(c);
  });
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].description, "netflix");
  EXPECT_EQ(found[0].occurrence_dates.front().to_string(), "2024-01-03");
  EXPECT_EQ(found[0].suggested_category_id, "stream");
}

}  // namespace
}  // namespace vk::services
