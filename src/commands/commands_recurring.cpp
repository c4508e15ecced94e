// The recurring-item commands: items, the upcoming list, detection and
// turning a detected payment into an item, cancellation with its savings,
// and bill reminders. Each runs in the local-command frame; the work is the
// shared body of ops_recurring.h.
#include <optional>
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_recurring.h"

namespace vk::commands {

namespace local {

using database::Connection;
using database::Database;

// Used by get_bill_reminders alone. get_upcoming_recurring passes its optional on, and
// check_and_send_notifications requires a number, so changing this value alters neither of them.
inline constexpr int32_t kDefaultReminderDaysAhead = 7;

// The item is built before the frame is entered, so a request that from_request rejects never
// reaches the database. The request is taken by value so it can be moved into the item.
models::RecurringTransaction create_recurring(AppState& state,
                                              models::CreateRecurringRequest request) {
  const auto item = models::RecurringTransaction::from_request(std::move(request));
  return run_local(state, [&](Connection& c) { return ops_create_recurring(c, item); });
}

std::vector<models::RecurringTransaction> get_recurring(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_get_recurring(c); });
}

// Answers one item and not an optional, so a missing id cannot come back as an empty reply.
models::RecurringTransaction get_recurring_by_id(AppState& state, const std::string& id) {
  return run_local(state, [&](Connection& c) { return ops_get_recurring_by_id(c, id); });
}

models::RecurringTransaction update_recurring(AppState& state,
                                              const models::UpdateRecurringRequest& request) {
  return run_local(state, [&](Connection& c) { return ops_update_recurring(c, request); });
}

// An absent days is handed on as absent, so the default span is chosen by
// ops_get_upcoming_recurring and not here. That function takes the Database itself, hence
// with_open_database in place of run_local.
std::vector<models::UpcomingRecurring> get_upcoming_recurring(AppState& state,
                                                              const std::optional<int32_t>& days) {
  return with_open_database(state,
                            [&](Database& db) { return ops_get_upcoming_recurring(db, days); });
}

// Only reports what it finds. A caller who wants to keep a finding sends that DetectedRecurring
// back through create_recurring_from_detected.
std::vector<services::DetectedRecurring> detect_recurring_patterns(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_detect_recurring_patterns(c); });
}

models::RecurringTransaction create_recurring_from_detected(AppState& state,
                                                            services::DetectedRecurring detected) {
  return with_open_database(state, [&](Database& db) {
    // The detected payment is moved out of the captured parameter, so this lambda must run at most
    // once; a second run would see an emptied value.
    return ops_create_recurring_from_detected(db, std::move(detected));
  });
}

// Answers a CancelledSubscription, not the item itself; get_cancelled_subscriptions lists values
// of that same type. The reason is optional and is moved into the call, so here too the lambda may
// run only once, while the id is merely borrowed.
models::CancelledSubscription deactivate_recurring(AppState& state, const std::string& id,
                                                   std::optional<std::string> reason) {
  return run_local(state,
                   [&](Connection& c) { return ops_deactivate_recurring(c, id, std::move(reason)); });
}

std::vector<models::CancelledSubscription> get_cancelled_subscriptions(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_get_cancelled_subscriptions(c); });
}

// The summary is worked out from the connection on each call; nothing is cached in this command.
models::SavingsSummary get_savings_summary(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_get_savings_summary(c); });
}

std::vector<services::BillReminder> get_bill_reminders(AppState& state,
                                                       const std::optional<int32_t>& days_ahead) {
  // value_or steps in only when no number was sent: absent gives 7, 3 stays 3, and 0 stays 0 and
  // does not turn into the default. Negative numbers are passed on unchanged as well. The
  // reminders come from the same ops_get_bill_reminders that check_and_send_notifications uses, so
  // both agree for the same number of days.
  const int32_t days = days_ahead.value_or(kDefaultReminderDaysAhead);
  return run_local(state, [&](Connection& c) { return ops_get_bill_reminders(c, days); });
}

}  // namespace local

// Each row ties a command name to its function, then labels the parameters after the state in
// order, as in "id", "reason" for deactivate_recurring. The command names and labels are what
// callers send, so renaming a C++ function or parameter must leave these strings as they are.
CommandTable recurring_commands() {
  return {
      sync_command<&local::create_recurring>("create_recurring", "request"),
      sync_command<&local::get_recurring>("get_recurring"),
      sync_command<&local::get_recurring_by_id>("get_recurring_by_id", "id"),
      sync_command<&local::update_recurring>("update_recurring", "request"),
      sync_command<&local::get_upcoming_recurring>("get_upcoming_recurring", "days"),
      sync_command<&local::detect_recurring_patterns>("detect_recurring_patterns"),
      sync_command<&local::create_recurring_from_detected>("create_recurring_from_detected",
                                                           "detected"),
      sync_command<&local::deactivate_recurring>("deactivate_recurring", "id", "reason"),
      sync_command<&local::get_cancelled_subscriptions>("get_cancelled_subscriptions"),
      sync_command<&local::get_savings_summary>("get_savings_summary"),
      sync_command<&local::get_bill_reminders>("get_bill_reminders", "daysAhead"),
  };
}

}  // namespace vk::commands
