// The bodies of the recurring-item operations (their rows are in
// operations.h). Each runs once under the connection lock. Failures: the
// store's DatabaseError ("Record not found" for an id without a row,
// "Invalid data: ..." for a refused item); services::AnalysisError when a
// date that the operation must form lies outside the calendar; nothing is
// written after a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "models/cancelled_subscription.h"
#include "models/date.h"
#include "models/recurring_transaction.h"
#include "models/savings_summary.h"
#include "models/upcoming_recurring.h"
#include "services/bill_reminders.h"
#include "services/recurring_detector.h"

namespace vk::commands {

// Stores the item RecurringTransaction::from_request builds (no validation)
// and returns it.
models::RecurringTransaction ops_create_recurring(database::Connection& connection,
                                                  models::CreateRecurringRequest request);
// The active items, soonest next occurrence first.
std::vector<models::RecurringTransaction> ops_get_recurring(database::Connection& connection);
// One item, active or not.
models::RecurringTransaction ops_get_recurring_by_id(database::Connection& connection,
                                                     const std::string& id);

// Reads the item (NotFound when missing), applies the update and validates
// the result: a refused item is DatabaseError::invalid_data with the item's
// own sentence and nothing is written. Otherwise writes and returns the item
// read again, as stored (its new updated_at and row_version).
models::RecurringTransaction ops_update_recurring(database::Connection& connection,
                                                  const models::UpdateRecurringRequest& request);

// The active items due on or before today + `days` (30 when not given; a
// horizon outside the calendar is refused with AnalysisError before the
// store is read), overdue ones included (no lower bound), with whole days
// from today (UTC) and the names of their active account ("" otherwise) and
// active category (none otherwise); soonest first, items of one date in the
// store's order.
std::vector<models::UpcomingRecurring> ops_get_upcoming_recurring(
    database::Connection& connection, const std::optional<int32_t>& days);

// A new recurring item made from a detected payment and stored: its amount
// is the average, its category the shared one (not the suggestion), 3
// reminder days, not auto-posted, starting on the first occurrence date (or
// today). The next occurrence is the typical day of the month (at most the
// 28th) after today; else one step of the frequency after the last
// occurrence date, which may lie in the past; else today. A typical day
// outside 1..31 is refused with the item's own day-of-month sentence
// ("Invalid data: ...") and AnalysisError is thrown when the next occurrence
// leaves the calendar; nothing is stored then.
models::RecurringTransaction ops_create_recurring_from_detected(
    database::Connection& connection, services::DetectedRecurring detected);

// Cancels the item and returns its cancelled-subscription record: the record
// and the deactivation are stored together or not at all. Cancelling an
// item that is already inactive and was cancelled before stores nothing and
// returns the earlier record. An income item saves nothing: its yearly
// estimate is 0.
models::CancelledSubscription ops_deactivate_recurring(database::Connection& connection,
                                                       const std::string& id,
                                                       std::optional<std::string> reason);

// Every cancelled subscription, latest first.
std::vector<models::CancelledSubscription> ops_get_cancelled_subscriptions(
    database::Connection& connection);
// Their exact yearly total, its twelfth (unrounded), count and list.
models::SavingsSummary ops_get_savings_summary(database::Connection& connection);

// The reminders of the active items with reminder days set that fall due
// from today to today + `days_ahead` (7 when not given; UTC), earliest
// first.
std::vector<services::BillReminder> ops_get_bill_reminders(
    database::Connection& connection, const std::optional<int32_t>& days_ahead);

// Candidates from every stored transaction, highest confidence first, with
// category suggestions from the stored rules. Writes nothing.
std::vector<services::DetectedRecurring> ops_detect_recurring_patterns(
    database::Connection& connection);

}  // namespace vk::commands
