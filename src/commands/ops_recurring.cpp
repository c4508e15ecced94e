/*
 * Stores recurring items, lists those coming due, turns detected patterns into items and records
 * cancellations. A detected pattern passes through build_from_detected, which checks its typical
 * day, works out the next date and fills in a fresh item. Listing reads the items, accounts and
 * categories once each and joins them in memory. Cancelling writes a savings record and switches
 * the item off in one savepoint, and a repeated cancel returns the earlier record. Calendar steps
 * by a number of days go through services::add_days_or_throw, so a date out of range ends the
 * operation with an exception.
 */
#include "commands/ops_recurring.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "database/database_error.h"
#include "database/repository/accounts_store.h"
#include "database/repository/cancelled_subscriptions_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/savepoint.h"
#include "database/repository/store_messages.h"
#include "services/analysis_error.h"
#include "services/bill_reminders_store.h"
#include "services/recurring_detector_store.h"

namespace vk::commands {

namespace repo = database::repository;
using database::DatabaseError;
using models::Date;
using models::RecurrenceFrequency;
using models::RecurringTransaction;

namespace {

inline constexpr int32_t kDefaultUpcomingDays = 30;
inline constexpr int32_t kDefaultReminderDaysAhead = 7;
// A typical day past the 28th would not exist in every month.
inline constexpr unsigned kLatestMonthlyDay = 28;

// The refusal the item's own validation gives for this day of the month, or
// none when the day is acceptable. Asked of a sound item that differs only
// in its day, so the sentence is the one the update uses.
std::optional<std::string> day_of_month_problem(uint32_t day) {
  RecurringTransaction probe;
  probe.description = "day";
  probe.amount = models::Decimal::from_int(1);
  // The clamp comes before the cast because a large unsigned day could turn negative as an
  // int32_t. A day of 4000000000 is asked about as 32, which is still past the end of every month,
  // and days up to 31 pass through unchanged.
  probe.day_of_month = static_cast<int32_t>(std::min<uint32_t>(day, 32));
  return probe.check();
}

// Day `day` of the month after `today`'s.
Date day_of_next_month(const Date& today, unsigned day) {
  const Date first = *Date::from_ymd(today.year(), today.month(), 1);
  // Counting from the first lands exactly on the next first, over a year's end too: from 31
  // January 2025, 1 January plus 31 days is 1 February. Adding 31 days to the 31st itself would
  // give 3 March and skip February.
  const Date next_first =
      services::add_days_or_throw(first, Date::days_in_month(today.year(), today.month()));
  return *Date::from_ymd(next_first.year(), next_first.month(), day);
}

// One step of the frequency after the last seen date.
Date step_after(const Date& last, RecurrenceFrequency frequency) {
  switch (frequency) {
    case RecurrenceFrequency::Weekly:
      return services::add_days_or_throw(last, 7);
    case RecurrenceFrequency::Biweekly:
      return services::add_days_or_throw(last, 14);
    case RecurrenceFrequency::Monthly: {
      const bool december = last.month() == 12;
      // Keeps the day of the month where the next month has it, and December rolls into January of
      // the next year: 15 December 2024 gives 15 January 2025. Where the day is missing, 30 days
      // are added instead, so 31 January 2025 gives 2 March 2025.
      if (auto d = Date::from_ymd(december ? last.year() + 1 : last.year(),
                                  december ? 1 : last.month() + 1, last.day()))
        return *d;
      return services::add_days_or_throw(last, 30);
    }
    case RecurrenceFrequency::Quarterly:
      return services::add_days_or_throw(last, 91);
    case RecurrenceFrequency::Yearly:
      // Only 29 February lacks a match in the following year. From 29 February 2024 the fallback
      // of 365 days gives 28 February 2025.
      if (auto d = Date::from_ymd(last.year() + 1, last.month(), last.day())) return *d;
      return services::add_days_or_throw(last, 365);
    case RecurrenceFrequency::Daily:
      return services::add_days_or_throw(last, 30);
  }
  // Reached only by a value outside the listed frequencies, which the switch does not rule out.
  return services::add_days_or_throw(last, 30);
}

// A typical day takes precedence over the dates seen, and the dates over today. The last element
// of occurrence_dates is taken as the latest, so the list must run from oldest to newest.
Date next_occurrence_of(const services::DetectedRecurring& detected, const Date& today) {
  if (detected.typical_day_of_month) {
    const unsigned day = std::min<unsigned>(*detected.typical_day_of_month, kLatestMonthlyDay);
    // The comparison is strict, so a day equal to today's moves on a month. With a typical day of
    // 31, cut to 28, the 10th gives the 28th of this month, while the 28th gives the 28th of the
    // next.
    if (day > today.day()) return *Date::from_ymd(today.year(), today.month(), day);
    return day_of_next_month(today, day);
  }
  if (!detected.occurrence_dates.empty())
    return step_after(detected.occurrence_dates.back(), detected.frequency);
  return today;
}

}  // namespace

RecurringTransaction ops_create_recurring(database::Connection& connection,
                                          models::CreateRecurringRequest request) {
  const RecurringTransaction item = RecurringTransaction::from_request(std::move(request));
  // A new item is held to the rules an edit of it must keep: a negative or
  // zero amount would show as a bill of the other direction and cancel
  // another bill in the totals.
  if (auto problem = item.check()) throw DatabaseError::invalid_data(*problem);
  repo::require_amount_scale(item.amount);
  repo::create_recurring(connection, item);
  return item;
}

std::vector<RecurringTransaction> ops_get_recurring(database::Connection& connection) {
  return repo::get_all_recurring(connection);
}

RecurringTransaction ops_get_recurring_by_id(database::Connection& connection,
                                             const std::string& id) {
  return repo::get_recurring_by_id(connection, id);
}

RecurringTransaction ops_update_recurring(database::Connection& connection,
                                          const models::UpdateRecurringRequest& request) {
  RecurringTransaction item = repo::get_recurring_by_id(connection, request.id);
  // Kept from before apply_to so that only a changed amount meets the scale check. The check()
  // below does cover the whole merged item, whichever fields the request gave.
  const std::string amount_before = item.amount.to_string();
  request.apply_to(item);
  if (auto problem = item.check()) throw DatabaseError::invalid_data(*problem);
  if (item.amount.to_string() != amount_before) repo::require_amount_scale(item.amount);
  repo::update_recurring(connection, item);
  // Read again after the write, so the caller gets the item as stored rather than the copy changed
  // in memory.
  return repo::get_recurring_by_id(connection, request.id);
}

namespace {

std::vector<models::UpcomingRecurring> upcoming_until(database::Connection& connection,
                                                      const Date& today, const Date& horizon) {
  const auto items = repo::get_all_recurring(connection);
  // Names are looked up in maps filled once, instead of with a query for each item. An item whose
  // account or category is not among those loaded is still listed, with that name left unset.
  std::unordered_map<std::string, std::string> accounts, categories;
  for (const auto& a : repo::get_all_accounts(connection)) accounts.try_emplace(a.id, a.name);
  for (const auto& c : repo::get_all_categories(connection)) categories.try_emplace(c.id, c.name);

  std::vector<models::UpcomingRecurring> out;
  for (const auto& item : items) {
    // The horizon day itself is included. There is no lower bound, so an item whose next
    // occurrence has already passed stays in the list.
    if (item.next_occurrence > horizon) continue;
    models::UpcomingRecurring u;
    u.recurring = item;
    u.next_date = item.next_occurrence;
    u.days_until = today.days_until(item.next_occurrence);
    if (item.category_id) {
      if (auto it = categories.find(*item.category_id); it != categories.end())
        u.category_name = it->second;
    }
    if (auto it = accounts.find(item.account_id); it != accounts.end()) u.account_name = it->second;
    out.push_back(std::move(u));
  }
  // Items due on the same date keep the order in which the store returned them.
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.next_date < b.next_date; });
  return out;
}

RecurringTransaction build_from_detected(services::DetectedRecurring detected, const Date& today) {
  // Must come before next_occurrence_of, which cuts high days to 28 and would hide an impossible
  // one, and before the day is cast into the item below.
  if (detected.typical_day_of_month) {
    if (auto problem = day_of_month_problem(*detected.typical_day_of_month))
      throw DatabaseError::invalid_data(*problem);
  }
  // Both dates are worked out while the pattern is still whole, as the lines below move its texts
  // out piece by piece.
  const Date next = next_occurrence_of(detected, today);
  const Date start = detected.occurrence_dates.empty() ? today : detected.occurrence_dates.front();

  RecurringTransaction item = RecurringTransaction::create(
      std::move(detected.account_id), detected.transaction_type, detected.average_amount,
      std::move(detected.description), detected.frequency, start);
  item.category_id = std::move(detected.category_id);
  item.payee = std::move(detected.payee);
  item.end_date.reset();
  item.next_occurrence = next;
  // The day is stored as detected, not cut to 28: a typical day of 31 leaves day_of_month at 31
  // while the first next_occurrence falls on a 28th.
  if (detected.typical_day_of_month)
    item.day_of_month = static_cast<int32_t>(*detected.typical_day_of_month);
  item.day_of_week.reset();
  item.auto_post = false;
  item.reminder_days = 3;
  item.is_active = true;
  return item;
}

}  // namespace

std::vector<models::UpcomingRecurring> ops_get_upcoming_recurring(
    database::Connection& connection, const std::optional<int32_t>& days) {
  // Read once, so the horizon and every days_until count from the same day even if midnight passes
  // in between. With no days given on 1 March, items due up to and including 31 March are listed.
  const Date today = Date::today_utc();
  const Date horizon = services::add_days_or_throw(today, days.value_or(kDefaultUpcomingDays));
  return upcoming_until(connection, today, horizon);
}

RecurringTransaction ops_create_recurring_from_detected(database::Connection& connection,
                                                        services::DetectedRecurring detected) {
  const RecurringTransaction item = build_from_detected(std::move(detected), Date::today_utc());
  repo::create_recurring(connection, item);
  return item;
}

models::CancelledSubscription ops_deactivate_recurring(database::Connection& connection,
                                                       const std::string& id,
                                                       std::optional<std::string> reason) {
  const RecurringTransaction item = repo::get_recurring_by_id(connection, id);
  // Being inactive is not enough to stop here: an item switched off without a cancellation record
  // goes on and gets one.
  if (!item.is_active) {
    // A repeated click or a retried request must not count one saving twice.
    if (auto earlier = repo::find_cancelled_subscription(connection, item.id)) return *earlier;
  }
  models::CancelledSubscription record;
  // The estimate is made before the savepoint opens, so one that leaves the decimal range is
  // reported as invalid data with nothing written.
  try {
    if (item.transaction_type == models::TransactionType::Income) {
      // Stopping an income saves nothing; estimate from a zero amount so the
      // record still carries the item's own amount but no saving.
      RecurringTransaction zero = item;
      zero.amount = models::Decimal::zero();
      record = models::CancelledSubscription::from_recurring(zero, std::move(reason));
      // Puts the real amount back after the estimate. An income of 3000 is estimated as 0, so the
      // record shows 3000 as its amount with no saving.
      record.amount = item.amount;
    } else {
      record = models::CancelledSubscription::from_recurring(item, std::move(reason));
    }
  } catch (const models::DecimalError&) {
    throw DatabaseError::invalid_data(repo::messages::kEstimateOutOfRange);
  }
  // A record without the deactivation would count a bill as saved while it
  // still runs, so both are one unit.
  repo::Savepoint savepoint(connection, "cancel_recurring");
  repo::create_cancelled_subscription(connection, record);
  // An item already inactive needs only the record, so the second write is skipped.
  if (item.is_active) repo::deactivate_recurring(connection, item.id);
  savepoint.release();
  return record;
}

std::vector<models::CancelledSubscription> ops_get_cancelled_subscriptions(
    database::Connection& connection) {
  return repo::get_cancelled_subscriptions(connection);
}

models::SavingsSummary ops_get_savings_summary(database::Connection& connection) {
  return repo::get_savings_summary(connection);
}

std::vector<services::BillReminder> ops_get_bill_reminders(
    database::Connection& connection, const std::optional<int32_t>& days_ahead) {
  return services::load_bill_reminders(connection, days_ahead.value_or(kDefaultReminderDaysAhead));
}

std::vector<services::DetectedRecurring> ops_detect_recurring_patterns(
    database::Connection& connection) {
  return services::load_recurring_candidates(connection);
}

}  // namespace vk::commands
