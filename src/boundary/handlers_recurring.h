// The handlers of the eleven recurring-item operations (area planning).
// Bodies are the shared ones of commands/ops_recurring.h. Recurring items
// are never leased: no lease is released and no lease notice follows.
//
// create_recurring and create_recurring_from_detected stamp the new item and
// reply with it read back (version 2). update_recurring, in order:
//   - an integer "expected_row_version" beside "request" is compared with the
//     stored version: stale naming "recurring payment", or invalid "That
//     recurring payment has been deleted." when the row is gone;
//   - the item is read: invalid "That scheduled transaction has been
//     deleted." when it cannot be;
//   - the changed item is checked: invalid with the item's own sentence;
//   - it is written, stamped and read back (two versions higher).
// Nothing is written when any of these refuses. deactivate_recurring stores
// the cancellation without a stamp (one version higher) and replies with it;
// "Record not found" (internal) for an id without a row, with no notice.
// A detected pattern whose typical day of the month lies outside 1..31 is
// refused invalid with the item's day-of-month sentence.
//
// get_upcoming_recurring ("days", 30 when absent) and get_bill_reminders
// ("daysAhead", else "days", else 7) never refuse unreadable arguments, but
// a count that reaches past the supported calendar is refused invalid. The
// listings ignore their arguments.
#pragma once

#include "boundary/registry.h"

namespace vk::boundary::recurring {

models::OrderedJson h_create_recurring(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_recurring(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_recurring_by_id(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_recurring(HandlerContext& ctx, models::Json args);
models::OrderedJson h_upcoming_recurring(HandlerContext& ctx, models::Json args);
models::OrderedJson h_detect_patterns(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_from_detected(HandlerContext& ctx, models::Json args);
models::OrderedJson h_deactivate_recurring(HandlerContext& ctx, models::Json args);
models::OrderedJson h_cancelled_subscriptions(HandlerContext& ctx, models::Json args);
models::OrderedJson h_savings_summary(HandlerContext& ctx, models::Json args);
models::OrderedJson h_bill_reminders(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::recurring
