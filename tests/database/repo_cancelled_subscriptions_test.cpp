/*
 * Writes cancelled subscriptions through the store, in places damages the stored columns with raw
 * SQL, and checks what the listing, the lookup by recurring id and the savings summary then give
 * back. The rows come from one helper with defaults, so a test spells out only the values it is
 * about.
 */
#include <gtest/gtest.h>

#include "database/repository/cancelled_subscriptions_store.h"
#include "repo_support.h"

namespace vk::database {
namespace {

using models::CancelledSubscription;
using models::RecurrenceFrequency;
using namespace repository;
using namespace testing;

// The recurring id is derived from the id, so the record made as c is the one found under r-c. The
// cancellation day also becomes the creation stamp, at 10:00 UTC. The default estimate is twelve
// times the default amount: 9.99 * 12 = 119.88.
CancelledSubscription record(const std::string& id, const std::string& cancelled_at,
                             const std::string& amount = "9.99",
                             const std::string& estimate = "119.88") {
  CancelledSubscription c;
  c.id = id;
  c.recurring_id = "r-" + id;
  c.description = "Streaming";
  c.amount = dec(amount);
  c.frequency = RecurrenceFrequency::Monthly;
  c.cancelled_at = day(cancelled_at);
  c.estimated_yearly_savings = dec(estimate);
  c.created_at = stamp(cancelled_at + "T10:00:00+00:00");
  return c;
}

class CancelledSubscriptions : public StoreTest {};

TEST_F(CancelledSubscriptions, StoredAsGivenAndListedLatestFirst) {
  with([](Connection& c) {
    create_cancelled_subscription(c, record("a", "2024-01-05"));
    auto with_reason = record("b", "2024-03-01", "-15", "180");
    with_reason.reason = "Too expensive";
    create_cancelled_subscription(c, with_reason);
    // Written last but dated between the other two, so neither insertion order nor id order,
    // forwards or backwards, gives the expected b, c, a.
    create_cancelled_subscription(c, record("c", "2024-02-10"));

    EXPECT_EQ(scalar(c,
                     "SELECT amount || ' ' || estimated_yearly_savings || ' ' || "
                     "IFNULL(reason, 'NULL') FROM cancelled_subscriptions WHERE id = 'a'"),
              "9.99 119.88 NULL");
    auto listed = get_cancelled_subscriptions(c);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].id, "b");
    EXPECT_EQ(listed[1].id, "c");
    EXPECT_EQ(listed[2].id, "a");
    EXPECT_EQ(models::encode(listed[0]), models::encode(with_reason));
    EXPECT_EQ(listed[2].reason, std::nullopt);

    // The id is taken, so a second write fails instead of replacing the first.
    EXPECT_EQ(error_of([&] { create_cancelled_subscription(c, record("a", "2024-04-01")); }).kind(),
              DatabaseError::Kind::Sqlite);
    EXPECT_EQ(find_cancelled_subscription(c, "r-c")->id, "c");
    EXPECT_EQ(find_cancelled_subscription(c, "r-none"), std::nullopt);
  });
}

TEST_F(CancelledSubscriptions, StoredValuesAreReadLeniently) {
  with([](Connection& c) {
    create_cancelled_subscription(c, record("a", "2024-01-05"));
    create_cancelled_subscription(c, record("bad", "2024-01-06"));
    // An unreadable amount, frequency or date falls back to a substitute and the row stays. A blob
    // as description has no substitute: that row drops out of the listing without failing the
    // read.
    c.execute_batch(
        "UPDATE cancelled_subscriptions SET amount = 'x', frequency = 'Weekly', "
        "cancelled_at = 'last week' WHERE id = 'a';"
        "UPDATE cancelled_subscriptions SET description = X'41' WHERE id = 'bad'");
    auto listed = get_cancelled_subscriptions(c);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].amount.to_string(), "0");
    EXPECT_EQ(listed[0].frequency, RecurrenceFrequency::Monthly);
    EXPECT_EQ(listed[0].cancelled_at.to_string(), "2024-06-30");
  });
}

TEST_F(CancelledSubscriptions, SavingsSummarySumsTheEstimates) {
  with([](Connection& c) {
    auto empty = get_savings_summary(c);
    EXPECT_EQ(empty.total_yearly_savings.to_string(), "0");
    EXPECT_EQ(empty.cancelled_count, 0u);

    create_cancelled_subscription(c, record("a", "2024-01-05", "9.99", "119.88"));
    create_cancelled_subscription(c, record("b", "2024-02-05", "2", "24"));
    // 119.88 + 24 = 143.88 a year, and a twelfth of that is 11.99 a month.
    auto s = get_savings_summary(c);
    EXPECT_EQ(s.total_yearly_savings.to_string(), "143.88");
    EXPECT_EQ(s.total_monthly_savings.to_string(), "11.99");
    EXPECT_EQ(s.cancelled_count, 2u);
    EXPECT_EQ(s.cancelled_subscriptions.at(0).id, "b");

    // The store accepts this estimate by itself, but a summary that must add it to the other two
    // throws rather than return a wrong total.
    create_cancelled_subscription(c,
                                  record("c", "2024-03-05", "1", "79228162514264337593543950335"));
    EXPECT_EQ(error_of([&] { get_savings_summary(c); }).kind(), DatabaseError::Kind::InvalidData);
  });
}

}  // namespace
}  // namespace vk::database
