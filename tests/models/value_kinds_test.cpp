/*
 * Checks how decimals, dates, timestamps, record ids and enums are read, written and computed,
 * mostly from tables that pair an input text with the exact text expected back. The decimal, date
 * and timestamp readers give an empty optional on bad input, and the last two also fill an error
 * string whose wording is compared. Decimal operators throw DecimalError instead, while enum
 * readers fall back to a default value. The tests are independent except for the clock behind
 * Timestamp::now and Date::today_utc, which is shared, so a test that replaces it has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_id.h"
#include "models/timestamp.h"

using namespace vk::models;

namespace {
// A literal that does not parse is reported with its text and becomes a default Decimal, so the
// calling test still runs on. ASSERT_TRUE cannot be used here, because it returns without a value
// and this function returns one.
Decimal D(const char* s) {
  auto d = Decimal::parse(s);
  EXPECT_TRUE(d.has_value()) << s;
  return d.value_or(Decimal());
}
}  // namespace

TEST(Decimal, ParseAndWriteKeepScale) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"12.50", "12.50"},
      {"-3", "-3"},
      {"0", "0"},
      {"-0.00", "0.00"},
      {"+7.1", "7.1"},
      {"007.10", "7.10"},
      {".5", "0.5"},
      {"5.", "5"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      // More than 28 fraction digits round half to even.
      {"0.12345678901234567890123456785", "0.1234567890123456789012345678"},
      {"0.12345678901234567890123456775", "0.1234567890123456789012345678"},
  };
  // Compared as text, because Decimal's own equality ignores scale and would let "12.5" pass for
  // "12.50".
  for (const auto& c : cases) EXPECT_EQ(D(c.in).to_string(), c.out) << c.in;
}

TEST(Decimal, RefusesMalformedOrOutOfRange) {
  // The long number is one above the largest value, 79228162514264337593543950335. An exponent is
  // refused here too: "1e3" is for parse_scientific only.
  for (const char* bad :
       {"", "-", "12,50", "1.2.3", "abc", "1e3", " 1", "79228162514264337593543950336", "1_000"})
    EXPECT_FALSE(Decimal::parse(bad).has_value()) << bad;
}

TEST(Decimal, Scientific) {
  // The exponent moves the point and keeps the digits given: "1.50e1" has two decimals and uses up
  // one, giving "15.0", while "1.5e3" runs out of decimals and is filled with zeros to "1500".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"1e3", "1000"},    {"1.5e3", "1500"}, {"1e-2", "0.01"},
               {"1.50e1", "15.0"}, {"-2E+2", "-200"}, {"12.5", "12.5"}};
  for (const auto& c : cases) {
    auto d = Decimal::parse_scientific(c.in);
    ASSERT_TRUE(d) << c.in;
    EXPECT_EQ(d->to_string(), c.out) << c.in;
  }
  EXPECT_FALSE(Decimal::parse_scientific("1e"));
  EXPECT_FALSE(Decimal::parse_scientific("1e40"));
}

// A double holds no scale and cannot hold 0.1 exactly, so the conversion goes by the shortest
// decimal text that reads back as the same double. That is why 12.50 comes out as "12.5".
TEST(Decimal, FromDoubleUsesShortestText) {
  EXPECT_EQ(Decimal::from_double(12.50)->to_string(), "12.5");
  EXPECT_EQ(Decimal::from_double(0.1)->to_string(), "0.1");
  EXPECT_EQ(Decimal::from_double(1e2)->to_string(), "100");
  EXPECT_EQ(Decimal::from_double(-0.25)->to_string(), "-0.25");
  EXPECT_FALSE(Decimal::from_double(1e30));
}

TEST(Decimal, ArithmeticIsExactAndChecked) {
  // A sum keeps the larger scale of its operands, so 10.50 + 2.5 has two decimals. A product adds
  // the scales, which is why -0.1 * 0 gives "0.0", with no minus sign on the zero.
  EXPECT_EQ((D("10.50") + D("2.5")).to_string(), "13.00");
  EXPECT_EQ((D("1") - D("1.25")).to_string(), "-0.25");
  EXPECT_EQ((D("-5") + D("5")).to_string(), "0");
  EXPECT_EQ((D("1.50") * 365).to_string(), "547.50");
  EXPECT_EQ((D("143.88") / D("12")).to_string(), "11.99");
  // A quotient that does not end is rounded at 28 decimals: 1/3 ends in 3, 2/3 ends in 7.
  EXPECT_EQ((D("1") / D("3")).to_string(), "0.3333333333333333333333333333");
  EXPECT_EQ((D("2") / D("3")).to_string(), "0.6666666666666666666666666667");
  EXPECT_EQ((D("10") / D("4")).to_string(), "2.5");
  EXPECT_EQ((D("1.00") / D("0.5")).to_string(), "2.00");
  EXPECT_EQ((D("-9") / D("3")).to_string(), "-3");
  EXPECT_EQ((D("1.5") * D("1.5")).to_string(), "2.25");
  EXPECT_EQ((D("-0.1") * D("0")).to_string(), "0.0");
  Decimal max = D("79228162514264337593543950335");
  EXPECT_THROW(max + D("1"), DecimalError);
  EXPECT_THROW(max * 2, DecimalError);
  EXPECT_THROW(max * max, DecimalError);
  EXPECT_THROW(D("1") / D("0"), DecimalError);
  EXPECT_THROW(max / D("0.1"), DecimalError);
  EXPECT_EQ((max - max).to_string(), "0");
}

// In the third case the exact sum needs the digits 79228162514264337593543950336, one more than
// fits, so a decimal is given up and the rest rounds to ...95034. Ties go to even: the largest
// value minus 0.5 becomes ...334, but the negative one minus 0.5 would round to ...336 and is out
// of range.
TEST(Decimal, AFittedSumGivesUpDecimalsOnlyWhenItsIntegerPartNeedsTheRoom) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;  // nullptr: out of range
  } cases[] = {
      {"1.5", "2.25", "3.75"},
      {"-12.50", "2.5", "-10.00"},
      {"79228162514.264337593543950335", "0.000000000000000001", "79228162514.26433759354395034"},
      {"85000000000", "0.000000000000000001", "85000000000.00000000000000000"},
      {"79228162514264337593543950335", "0.4", "79228162514264337593543950335"},
      {"79228162514264337593543950335", "-0.5", "79228162514264337593543950334"},
      {"-79228162514264337593543950335", "-0.5", nullptr},
      {"79228162514264337593543950335", "1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    if (c.sum == nullptr) {
      EXPECT_THROW(D(c.a).add_fitted(D(c.b)), DecimalError);
      continue;
    }
    EXPECT_EQ(D(c.a).add_fitted(D(c.b)).to_string(), c.sum);
    // Swapping the operands must not change the sum or its scale, whichever side has more
    // decimals.
    EXPECT_EQ(D(c.b).add_fitted(D(c.a)).to_string(), c.sum);
  }
}

TEST(Decimal, ComparesByValueAndRounds) {
  EXPECT_EQ(D("12.50"), D("12.5"));
  EXPECT_LT(D("-1"), D("0.01"));
  EXPECT_GT(D("0.10"), D("0.09"));
  EXPECT_LT(D("-2.5"), D("-2.49"));
  // Both values are ties at two decimals and go to the even digit: 2.345 down to 2.34, 2.355 up to
  // 2.36.
  EXPECT_EQ(D("2.345").round_dp(2).to_string(), "2.34");
  EXPECT_EQ(D("2.355").round_dp(2).to_string(), "2.36");
  EXPECT_EQ(D("7").rescale(2).to_string(), "7.00");
}

// The error tells the kinds of failure apart: text that stops early, a wrong character, a day or
// month that does not exist, and text left over after a full date. A fifth year digit counts as
// out of range, not as a wrong character.
TEST(Date, ReadsAndWrites) {
  struct Case {
    const char* in;
    const char* error;  // nullptr: valid, written back the same
  } cases[] = {
      {"2024-03-05", nullptr},
      {"2024-02-29", nullptr},
      {"0000-01-01", nullptr},
      {"9999-12-31", nullptr},
      {"2024-02-30", "input is out of range"},
      {"2023-02-29", "input is out of range"},
      {"2024-13-01", "input is out of range"},
      {"2024/02/01", "input contains invalid characters"},
      {"2024-02", "premature end of input"},
      {"", "premature end of input"},
      {"2024-02-01x", "trailing input"},
      {"2024-02-01T00:00:00Z", "trailing input"},
      {"10000-01-01", "input is out of range"},
      {"abcd-01-01", "input contains invalid characters"},
  };
  for (const auto& c : cases) {
    std::string err;
    auto d = Date::parse(c.in, &err);
    if (!c.error) {
      ASSERT_TRUE(d) << c.in;
      EXPECT_EQ(d->to_string(), c.in);
    } else {
      EXPECT_FALSE(d) << c.in;
      EXPECT_EQ(err, c.error) << c.in;
    }
  }
}

TEST(Date, Arithmetic) {
  auto d = *Date::parse("2024-01-31");
  // Adding months keeps the day where it can and otherwise takes the month's last day: January 31
  // plus 1 month is February 29 in 2024, plus 13 months February 28 in 2025.
  EXPECT_EQ(d.add_months(1)->to_string(), "2024-02-29");
  EXPECT_EQ(d.add_months(13)->to_string(), "2025-02-28");
  EXPECT_EQ(d.add_days(1)->to_string(), "2024-02-01");
  EXPECT_EQ(d.add_months(-2)->to_string(), "2023-11-30");
  EXPECT_FALSE(Date::parse("9999-12-31")->add_days(1));
  // A huge count must give an empty result, not wrap round to some valid date.
  EXPECT_FALSE(d.add_days(INT64_MAX));
  EXPECT_EQ(Date::parse("2024-03-03")->weekday(), 0u);  // a Sunday
  EXPECT_EQ(d.days_until(*Date::parse("2024-03-01")), 30);
}

// The offset is taken off to reach UTC, so 00:30 at -0130 is 02:00. Fractions are written in
// groups of three digits: .5 becomes .500, and a fraction of zeros disappears.
TEST(Timestamp, RelaxedReaderConvertsToUtc) {
  struct Case {
    const char* in;
    const char* json;
  } cases[] = {
      {"2024-03-05T10:30:00+02:00", "2024-03-05T08:30:00Z"},
      {"2024-03-05T10:30:00.123Z", "2024-03-05T10:30:00.123Z"},
      {"2024-03-05t10:30:00.123456z", "2024-03-05T10:30:00.123456Z"},
      {"2024-03-05 10:30:00.000000001UTC", "2024-03-05T10:30:00.000000001Z"},
      {"2024-03-05T10:30:00.5 utc", "2024-03-05T10:30:00.500Z"},
      {"2024-03-05T00:30:00-0130", "2024-03-05T02:00:00Z"},
      {"2024-03-05T10:30:00.000Z", "2024-03-05T10:30:00Z"},
      {"2024-01-01T00:30:00+01:00", "2023-12-31T23:30:00Z"},
  };
  for (const auto& c : cases) {
    std::string err;
    auto t = Timestamp::parse_relaxed(c.in, &err);
    ASSERT_TRUE(t) << c.in << ": " << err;
    EXPECT_EQ(t->to_json_string(), c.json) << c.in;
  }
  EXPECT_EQ(Timestamp::parse_relaxed("2024-03-05T10:30:00.123Z")->to_stored_string(),
            "2024-03-05T10:30:00.123+00:00");
}

TEST(Timestamp, ReaderErrors) {
  struct Case {
    const char* in;
    bool relaxed;
    const char* error;
  } cases[] = {
      {"2024-03-05T10:30:00", true, "premature end of input"},
      {"2024-03-05T25:00:00Z", true, "input is out of range"},
      {"2024-02-30T10:00:00Z", true, "input is out of range"},
      {"2024-03-05X10:30:00Z", true, "input contains invalid characters"},
      {"2024-03-05T10:30:00Zjunk", true, "trailing input"},
      {"2024-03-05T10:30:00 UTC", false, "input contains invalid characters"},
      {"2024-03-05T10:30:00+0200", false, "input contains invalid characters"},
  };
  for (const auto& c : cases) {
    std::string err;
    // The last two rows are forms the relaxed reader accepts, a " UTC" suffix and an offset
    // without a colon; the stored reader must refuse them.
    auto t = c.relaxed ? Timestamp::parse_relaxed(c.in, &err) : Timestamp::parse_stored(c.in, &err);
    EXPECT_FALSE(t) << c.in;
    EXPECT_EQ(err, c.error) << c.in;
  }
  EXPECT_TRUE(Timestamp::parse_stored("2024-03-05T10:30:00.250+00:00"));
}

TEST(Timestamp, InjectableClock) {
  auto fixed = *Timestamp::parse_relaxed("2024-06-01T12:00:00Z");
  Timestamp::set_clock([fixed] { return fixed; });
  EXPECT_EQ(Timestamp::now(), fixed);
  EXPECT_EQ(Date::today_utc().to_string(), "2024-06-01");
  // Without this, tests that run later in the same process would still see the fixed instant.
  Timestamp::set_clock(nullptr);
  EXPECT_NE(Timestamp::now(), fixed);
}

TEST(RecordId, RandomVersion4) {
  std::set<std::string> seen;
  // The fixed 4 is the version digit, and the group after it starts with 8, 9, a or b, the variant
  // bits of a random UUID.
  std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::vector<std::string> ids = new_record_ids(100);
  for (int i = 0; i < 100; ++i) ids.push_back(new_record_id());
  for (const auto& id : ids) {
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  // Ids made in a batch and ids made singly go into one set, so a repeat within or between the two
  // would make it smaller than 200.
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_TRUE(new_record_ids(0).empty());
}

TEST(Enums, LenientReadersFallBack) {
  // Matching is case-sensitive: "Income" is not recognized and gives the fallback, Expense.
  EXPECT_EQ(from_str<TransactionType>("Income"), TransactionType::Expense);
  EXPECT_EQ(from_str<TransactionType>("income"), TransactionType::Income);
  EXPECT_EQ(from_str<BudgetPeriod>(""), BudgetPeriod::Monthly);
  EXPECT_EQ(from_str<BudgetPeriod>("MONTHLY"), BudgetPeriod::Monthly);
  EXPECT_EQ(from_str<BudgetPeriod>("weekly"), BudgetPeriod::Weekly);
  EXPECT_EQ(from_str<GoalStatus>("Paused"), GoalStatus::Active);
  EXPECT_EQ(from_str<RecurrenceFrequency>("Monthly"), RecurrenceFrequency::Monthly);
  EXPECT_EQ(from_str<RecurrenceFrequency>("yearly"), RecurrenceFrequency::Yearly);
  EXPECT_EQ(to_str(AccountType::CreditCard), "credit_card");
  EXPECT_EQ(to_str(GoalType::DebtPayoff), "debt_payoff");
}
