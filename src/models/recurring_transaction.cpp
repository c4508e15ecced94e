/*
 * Builds, validates, advances and edits scheduled transactions, and lists their fields for lookup
 * by key. A request becomes an item through from_request, which lets create() fill the basics and
 * then adds the optional parts. Later edits arrive through apply_to, which changes only what the
 * request carries. Neither of them calls check(), so a caller runs it on the finished item.
 * calculate_next_occurrence works out the following due date but stores nothing; the caller
 * decides what becomes of it.
 */
#include "models/recurring_transaction.h"

#include <utility>

#include "models/blank_text.h"
#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

namespace {

constexpr int32_t kDefaultReminderDays = 3;

// The user-facing texts of check(), in the order the checks run.
constexpr const char* kNeedsDescription = "Give the scheduled transaction a description.";
// The sign is never used for direction: transaction_type carries that, which is why the text
// points the user there.
constexpr const char* kAmountNotPositive =
    "The amount must be more than zero. Choose Expense or Income for the direction.";
constexpr const char* kDayOfMonthRange = "The day of the month must be between 1 and 31.";
constexpr const char* kNextAfterEnd =
    "The next due date is after the end date, so nothing would ever be due. Move the end date "
    "later, or clear it.";

// `day` in the given month, or the month's last day when it has no such day.
std::optional<Date> day_or_last(int year, unsigned month, int64_t day) {
  // Asking for day 31 in April gives 30 April, and in February the 28th or 29th. A day below 1
  // also lands on the last day.
  unsigned last = Date::days_in_month(year, month);
  if (day >= 1 && day <= static_cast<int64_t>(last))
    return Date::from_ymd(year, month, static_cast<unsigned>(day));
  return Date::from_ymd(year, month, last);
}

}  // namespace

// The first due date is the start date itself, not one period after it. Optional parts such as
// category, payee and end date are left for the caller to set.
RecurringTransaction RecurringTransaction::create(std::string account_id,
                                                  TransactionType transaction_type, Decimal amount,
                                                  std::string description,
                                                  RecurrenceFrequency frequency, Date start_date) {
  RecurringTransaction r;
  r.created_at = Timestamp::now();
  // Copied rather than read from the clock again, so a new item has two equal times.
  r.updated_at = r.created_at;
  r.id = new_record_id();
  r.account_id = std::move(account_id);
  r.transaction_type = transaction_type;
  r.amount = amount;
  r.description = std::move(description);
  r.frequency = frequency;
  r.start_date = start_date;
  r.next_occurrence = start_date;
  r.reminder_days = kDefaultReminderDays;
  return r;
}

// Takes the request by value so that its strings can be moved out. create() consumes only the
// account id and description, so the members read afterwards are still intact.
RecurringTransaction RecurringTransaction::from_request(CreateRecurringRequest request) {
  RecurringTransaction r =
      create(std::move(request.account_id), request.transaction_type, request.amount,
             std::move(request.description), request.frequency, request.start_date);
  r.category_id = std::move(request.category_id);
  r.payee = std::move(request.payee);
  r.end_date = request.end_date;
  r.day_of_month = request.day_of_month;
  r.auto_post = request.auto_post.value_or(false);
  // A request without reminder days gets the same 3 as every other way an
  // item comes to be, so that reminders include it.
  r.reminder_days = request.reminder_days.value_or(kDefaultReminderDays);
  return r;
}

// Returns the text for the first rule broken, or nullopt when all hold. An absent day of month or
// end date passes its rule.
std::optional<std::string> RecurringTransaction::check() const {
  if (is_blank(description)) return kNeedsDescription;
  if (amount <= Decimal::zero()) return kAmountNotPositive;
  if (day_of_month && (*day_of_month < 1 || *day_of_month > 31)) return kDayOfMonthRange;
  // Equality is allowed: an item next due on its end date still has that one occurrence left.
  if (end_date && next_occurrence > *end_date) return kNextAfterEnd;
  return std::nullopt;
}

// Gives the due date that follows `from`, or nullopt when the schedule has ended. It reads
// frequency, day_of_month and end_date, and leaves next_occurrence untouched.
std::optional<Date> RecurringTransaction::calculate_next_occurrence(const Date& from) const {
  // Every step moves forward, so nothing after the end date's own day could qualify.
  if (end_date && from >= *end_date) return std::nullopt;
  std::optional<Date> next;
  switch (frequency) {
    case RecurrenceFrequency::Daily:
      next = from.add_days(1);
      break;
    case RecurrenceFrequency::Weekly:
      next = from.add_days(7);
      break;
    case RecurrenceFrequency::Biweekly:
      next = from.add_days(14);
      break;
    // The only case that reads day_of_month. With 31 set, 31 January leads to 28 February in a
    // common year and then to 31 March, since the wanted day is taken afresh each time. Without it
    // the day comes from `from`, so after 28 February the next is 28 March.
    case RecurrenceFrequency::Monthly: {
      int year = from.year();
      unsigned month = from.month() + 1;
      if (month > 12) {
        month = 1;
        ++year;
      }
      int64_t day = day_of_month ? *day_of_month : static_cast<int64_t>(from.day());
      // Beyond year 9999 `next` stays empty, and the schedule ends.
      if (year <= 9999) next = day_or_last(year, month, day);
      break;
    }
    case RecurrenceFrequency::Quarterly:
      next = from.add_months(3);
      break;
    case RecurrenceFrequency::Yearly:
      next = from.add_months(12);
      break;
  }
  if (!next) return std::nullopt;
  // A step can jump over the end: weekly from 10 June with an end date of 14 June gives 17 June,
  // so nothing more is due.
  if (end_date && *next > *end_date) return std::nullopt;
  return next;
}

// Fields the request leaves out keep their stored values. The request's id is not copied, and the
// item's updated_at and row_version are not touched here.
void UpdateRecurringRequest::apply_to(RecurringTransaction& r) const {
  if (account_id) r.account_id = *account_id;
  if (transaction_type) r.transaction_type = *transaction_type;
  if (amount) r.amount = *amount;
  if (description) r.description = *description;
  // An empty category (but not a blank one) means "no category", as null does.
  if (category_id.given()) {
    // Reached only when the request names the category, so leaving it out differs from sending
    // null. has_value() must come first, because value() is read only when there is one.
    if (category_id.has_value() && !category_id.value().empty())
      r.category_id = category_id.value();
    else
      r.category_id.reset();
  }
  // A blank payee clears it; any other text is kept exactly, blanks included.
  if (payee.given()) {
    if (payee.has_value() && !is_blank(payee.value()))
      r.payee = payee.value();
    else
      r.payee.reset();
  }
  if (frequency) r.frequency = *frequency;
  // A new frequency alone does not move the due date; that changes only when the request carries
  // one.
  if (next_occurrence) r.next_occurrence = *next_occurrence;
  // The item's end date may be absent, so a plain "copy if present" could set it but never clear
  // it. That is why it goes through apply() instead.
  end_date.apply(r.end_date);
  day_of_month.apply(r.day_of_month);
  if (auto_post) r.auto_post = *auto_post;
  reminder_days.apply(r.reminder_days);
  if (is_active) r.is_active = *is_active;
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Description and payee share one length limit, while the ids are marked unlimited.
const FieldTable<RecurringTransaction>& RecurringTransaction::fields() {
  using R = RecurringTransaction;
  // clang-format off
  static const FieldTable<R> s("RecurringTransaction", {
      field("id", &R::id).unlimited(),
      field("account_id", &R::account_id).unlimited(),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("description", &R::description).limit("description", limits::kName),
      field("category_id", &R::category_id).unlimited(),
      field("payee", &R::payee).limit("payee", limits::kName),
      field("frequency", &R::frequency),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("next_occurrence", &R::next_occurrence),
      field("day_of_month", &R::day_of_month),
      field("day_of_week", &R::day_of_week),
      field("auto_post", &R::auto_post),
      field("reminder_days", &R::reminder_days),
      field("is_active", &R::is_active),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

// There is no key for id or next_occurrence, because create() produces both itself.
const FieldTable<CreateRecurringRequest>& CreateRecurringRequest::fields() {
  using R = CreateRecurringRequest;
  // clang-format off
  static const FieldTable<R> s("CreateRecurringRequest", {
      field("account_id", &R::account_id),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("description", &R::description),
      field("category_id", &R::category_id),
      field("payee", &R::payee),
      field("frequency", &R::frequency),
      field("start_date", &R::start_date),
      field("end_date", &R::end_date),
      field("day_of_month", &R::day_of_month),
      field("auto_post", &R::auto_post),
      field("reminder_days", &R::reminder_days),
  });
  // clang-format on
  return s;
}

// The five update_key entries are the members that apply_to handles through given() or apply(). A
// new member needs both an entry here and a line in apply_to to take effect. start_date has
// neither, so an update cannot change it.
const FieldTable<UpdateRecurringRequest>& UpdateRecurringRequest::fields() {
  using R = UpdateRecurringRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateRecurringRequest", {
      field("id", &R::id),
      field("account_id", &R::account_id),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("description", &R::description),
      update_key("category_id", &R::category_id),
      update_key("payee", &R::payee),
      field("frequency", &R::frequency),
      field("next_occurrence", &R::next_occurrence),
      update_key("end_date", &R::end_date),
      update_key("day_of_month", &R::day_of_month),
      field("auto_post", &R::auto_post),
      update_key("reminder_days", &R::reminder_days),
      field("is_active", &R::is_active),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
