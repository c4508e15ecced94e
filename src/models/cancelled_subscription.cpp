/*
 * Turns a recurring item into the record of its cancellation and maps that record's members to
 * named fields. The estimate comes from the integer factor for the item's frequency, which selects
 * the Decimal product that keeps the scale: a monthly -9.99 becomes 9.99 * 12 = 119.88.
 */
#include "models/cancelled_subscription.h"

#include <utility>

#include "models/record_id.h"

namespace vk::models {

int64_t yearly_factor(RecurrenceFrequency frequency) {
  switch (frequency) {
    case RecurrenceFrequency::Daily:
      return 365;
    case RecurrenceFrequency::Weekly:
      return 52;
    case RecurrenceFrequency::Biweekly:
      return 26;
    case RecurrenceFrequency::Monthly:
      return 12;
    case RecurrenceFrequency::Quarterly:
      return 4;
    case RecurrenceFrequency::Yearly:
      return 1;
  }
  // Reached only by a value that matches no enumerator; it then counts as monthly.
  return 12;
}

CancelledSubscription CancelledSubscription::from_recurring(const RecurringTransaction& item,
                                                            std::optional<std::string> reason) {
  CancelledSubscription c;
  // First, so that an overflow leaves nothing behind.
  c.estimated_yearly_savings = item.amount.abs() * yearly_factor(item.frequency);
  c.created_at = Timestamp::now();
  // Derived from created_at, not from a second clock reading, so the two cannot fall on different
  // sides of midnight.
  c.cancelled_at = c.created_at.date();
  c.id = new_record_id();
  c.recurring_id = item.id;
  c.description = item.description;
  c.amount = item.amount;
  c.frequency = item.frequency;
  // `reason` is this function's own copy, so it can be moved; `item` is const and its texts are
  // copied.
  c.reason = std::move(reason);
  return c;
}

const FieldTable<CancelledSubscription>& CancelledSubscription::fields() {
  using R = CancelledSubscription;
  // clang-format off
  static const FieldTable<R> s("CancelledSubscription", {
      field("id", &R::id),
      field("recurring_id", &R::recurring_id),
      field("description", &R::description),
      field("amount", &R::amount),
      field("frequency", &R::frequency),
      field("cancelled_at", &R::cancelled_at),
      field("reason", &R::reason),
      field("estimated_yearly_savings", &R::estimated_yearly_savings),
      field("created_at", &R::created_at),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
