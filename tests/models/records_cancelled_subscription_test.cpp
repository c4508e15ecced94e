/*
 * Checks the record kept when a recurring item is cancelled, and the summary that adds such
 * records up. A recurring item goes through from_recurring, which copies its details and estimates
 * a year's savings; SavingsSummary::of then totals those estimates. Amounts are compared as text
 * to pin their scale, and results too large for the decimal type must throw.
 */
#include <gtest/gtest.h>

#include "models/cancelled_subscription.h"
#include "models/savings_summary.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class CancelledSubscriptionTest : public FixedClock {
 protected:
  // Gives each item the same id, which the JSON comparisons rely on. Only the amount and the
  // frequency vary, as the estimate depends on them.
  static RecurringTransaction item(const char* amount, RecurrenceFrequency f) {
    RecurringTransaction r = RecurringTransaction::create(
        "acc", TransactionType::Expense, dec(amount), "Streaming", f, day("2024-01-01"));
    r.id = "rec-1";
    return r;
  }
};

TEST_F(CancelledSubscriptionTest, YearlyEstimate) {
  struct Case {
    const char* amount;
    RecurrenceFrequency frequency;
    const char* estimate;
  };
  // The estimate is the amount without its sign times the payments in a year: 12 monthly, 52
  // weekly, 26 biweekly, 4 quarterly, 1 yearly, 365 daily. So 1.50 daily gives 1.50 * 365 =
  // 547.50, and -15 monthly gives 180. The scale of the amount carries over, which is why 30.00
  // yields "120.00" but 10 yields "520".
  const Case cases[] = {
      {"9.99", RecurrenceFrequency::Monthly, "119.88"},
      {"10", RecurrenceFrequency::Weekly, "520"},
      {"100", RecurrenceFrequency::Biweekly, "2600"},
      {"30.00", RecurrenceFrequency::Quarterly, "120.00"},
      {"99", RecurrenceFrequency::Yearly, "99"},
      {"1.50", RecurrenceFrequency::Daily, "547.50"},
      {"-15", RecurrenceFrequency::Monthly, "180"},
      {"0", RecurrenceFrequency::Daily, "0"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.amount);
    CancelledSubscription c =
        CancelledSubscription::from_recurring(item(tc.amount, tc.frequency), std::nullopt);
    EXPECT_EQ(c.estimated_yearly_savings.to_string(), tc.estimate);
    EXPECT_EQ(c.amount.to_string(), tc.amount);  // sign kept
  }
}

TEST_F(CancelledSubscriptionTest, WritesAllNineKeys) {
  // Replaces the fixture's time with one just after midnight UTC. cancelled_at must be the UTC
  // date; a local date in a zone behind UTC would still be 29 February.
  Timestamp::set_clock([] { return ts("2024-03-01T00:30:00+00:00"); });
  CancelledSubscription c =
      CancelledSubscription::from_recurring(item("9.99", RecurrenceFrequency::Monthly), "Too dear");
  EXPECT_EQ(c.id.size(), 36u);
  // The record gets an id of its own, and recurring_id points back to the cancelled item.
  EXPECT_NE(c.id, c.recurring_id);
  c.id = "cs-1";
  EXPECT_EQ(to_json(c),
            R"({"id":"cs-1","recurring_id":"rec-1","description":"Streaming","amount":"9.99",)"
            R"("frequency":"monthly","cancelled_at":"2024-03-01","reason":"Too dear",)"
            R"("estimated_yearly_savings":"119.88","created_at":"2024-03-01T00:30:00Z"})");

  // With no reason given, the key is still written, with null as its value.
  c.reason.reset();
  EXPECT_NE(to_json(c).find(R"("reason":null,)"), std::string::npos);
}

TEST_F(CancelledSubscriptionTest, EstimateOverflowMakesNoRecord) {
  // The largest magnitude that still fits 365 times, and one more.
  CancelledSubscription ok = CancelledSubscription::from_recurring(
      item("-217063458943189966009709452", RecurrenceFrequency::Daily), std::nullopt);
  EXPECT_EQ(ok.estimated_yearly_savings.to_string(), "79228162514264337593543949980");
  EXPECT_THROW(CancelledSubscription::from_recurring(
                   item("217063458943189966009709453", RecurrenceFrequency::Daily), "x"),
               DecimalError);
}

TEST_F(CancelledSubscriptionTest, Summary) {
  // An empty list gives zero totals and an empty array, not an error.
  SavingsSummary none = SavingsSummary::of({});
  EXPECT_EQ(to_json(none),
            R"({"total_yearly_savings":"0","total_monthly_savings":"0","cancelled_count":0,)"
            R"("cancelled_subscriptions":[]})");

  CancelledSubscription a =
      CancelledSubscription::from_recurring(item("9.99", RecurrenceFrequency::Monthly), "a");
  CancelledSubscription b =
      CancelledSubscription::from_recurring(item("24", RecurrenceFrequency::Yearly), std::nullopt);
  a.id = "cs-a";
  b.id = "cs-b";
  // The yearly total is 119.88 + 24 = 143.88, and the monthly one is a twelfth of it, 11.99. The
  // records follow in the order they were passed in.
  SavingsSummary two = SavingsSummary::of({a, b});
  EXPECT_EQ(to_json(two),
            R"({"total_yearly_savings":"143.88","total_monthly_savings":"11.99",)"
            R"("cancelled_count":2,"cancelled_subscriptions":[)"
            R"({"id":"cs-a","recurring_id":"rec-1","description":"Streaming","amount":"9.99",)"
            R"("frequency":"monthly","cancelled_at":"2024-03-05","reason":"a",)"
            R"("estimated_yearly_savings":"119.88","created_at":"2024-03-05T14:07:09.250Z"},)"
            R"({"id":"cs-b","recurring_id":"rec-1","description":"Streaming","amount":"24",)"
            R"("frequency":"yearly","cancelled_at":"2024-03-05","reason":null,)"
            R"("estimated_yearly_savings":"24","created_at":"2024-03-05T14:07:09.250Z"}]})");
}

TEST_F(CancelledSubscriptionTest, SummaryOverflowIsAnError) {
  // One estimate of 5 * 10^28 still fits, but the sum of two does not, so it is the adding up that
  // throws here.
  CancelledSubscription big = CancelledSubscription::from_recurring(
      item("50000000000000000000000000000", RecurrenceFrequency::Yearly), std::nullopt);
  EXPECT_THROW(SavingsSummary::of({big, big}), DecimalError);
}

}  // namespace
}  // namespace vk::models
