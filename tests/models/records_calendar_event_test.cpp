/*
 * Checks the two ways a calendar event is made: from a stored transaction and from a due date of a
 * recurring item. Each test builds a source record with a fixed id, passes it on with an optional
 * category and an account name, and compares the JSON text. The two kinds differ in their keys,
 * since only the due-date event carries recurring_id.
 */
#include <gtest/gtest.h>

#include "models/calendar_event.h"
#include "records_support.h"

namespace vk::models {
namespace {

using namespace testing;

class CalendarEventTest : public FixedClock {};

TEST_F(CalendarEventTest, StoredTransactionHasNoRecurringIdKey) {
  Transaction t =
      Transaction::create("acc", TransactionType::Expense, dec("12.50"), day("2024-03-05"), "Gym");
  t.id = "t1";
  // The link to a recurring item shows up in the event only as is_recurring true; the id itself is
  // not written.
  t.recurring_id = "r1";
  Category gym = Category::create("Fitness", CategoryType::Expense, "#abcdef");

  EXPECT_EQ(to_json(CalendarEvent::of_transaction(t, &gym, "Checking")),
            R"({"id":"t1","title":"Gym","date":"2024-03-05","amount":"12.50",)"
            R"("transaction_type":"expense","category_name":"Fitness","category_color":"#abcdef",)"
            R"("is_recurring":true,"account_name":"Checking"})");

  t.recurring_id.reset();
  // Without a category, name and colour are both written as null, while an empty account name
  // stays an empty string.
  EXPECT_EQ(to_json(CalendarEvent::of_transaction(t, nullptr, "")),
            R"({"id":"t1","title":"Gym","date":"2024-03-05","amount":"12.50",)"
            R"("transaction_type":"expense","category_name":null,"category_color":null,)"
            R"("is_recurring":false,"account_name":""})");
}

TEST_F(CalendarEventTest, DueDateOfARecurringItem) {
  RecurringTransaction r =
      RecurringTransaction::create("acc", TransactionType::Income, dec("2000.00"), "Salary",
                                   RecurrenceFrequency::Monthly, day("2024-01-05"));
  r.id = "abc";
  // The event id joins the item's id and the due date, "abc" + "_" + "2024-03-05", so two due
  // dates of one item get different ids.
  CalendarEvent e = CalendarEvent::of_due_date(r, day("2024-03-05"), nullptr, "Main");
  // The j delimiter is needed because the title ends in a parenthesis followed by a quote, which
  // would close a plain raw string early.
  EXPECT_EQ(to_json(e),
            R"j({"id":"abc_2024-03-05","title":"Salary (scheduled)","date":"2024-03-05",)j"
            R"("amount":"2000.00","transaction_type":"income","category_name":null,)"
            R"("category_color":null,"is_recurring":true,"account_name":"Main",)"
            R"("recurring_id":"abc"})");
  // The form inside a boundary reply has its keys sorted.
  EXPECT_EQ(encode_sorted(e).dump(),
            R"({"account_name":"Main","amount":"2000.00","category_color":null,)"
            R"("category_name":null,"date":"2024-03-05","id":"abc_2024-03-05",)"
            R"j("is_recurring":true,"recurring_id":"abc","title":"Salary (scheduled)",)j"
            R"("transaction_type":"income"})");
}

}  // namespace
}  // namespace vk::models
