// RecurringTransaction: an income or bill that repeats at a fixed frequency
// on one account, with its create and update requests, its one validation
// and its due-date rule.
//
// Plain data and pure functions: nothing here reads the clock except the
// constructors' creation stamp. The record is never advanced by the rules
// here; next_occurrence changes only when an update supplies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/timestamp.h"
#include "models/update_key.h"

namespace vk::models {

struct CreateRecurringRequest;

struct RecurringTransaction {
  std::string id;
  std::string account_id;
  TransactionType transaction_type = TransactionType::Expense;
  Decimal amount;
  std::string description;
  std::optional<std::string> category_id;
  std::optional<std::string> payee;
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  Date start_date;
  std::optional<Date> end_date;  // last day an occurrence may fall on
  Date next_occurrence;
  std::optional<int32_t> day_of_month;  // preferred day of the monthly step
  std::optional<int32_t> day_of_week;   // carried along; no rule uses it
  bool auto_post = false;
  std::optional<int32_t> reminder_days;  // reminders skip items without it
  bool is_active = true;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // Fresh random id, next_occurrence = start_date, reminder_days 3, not
  // auto-posted, active, created_at == updated_at from one clock reading,
  // row version 1.
  static RecurringTransaction create(std::string account_id, TransactionType transaction_type,
                                     Decimal amount, std::string description,
                                     RecurrenceFrequency frequency, Date start_date);
  // create() with the request's category, payee, end date and day of month
  // as given, auto_post false when absent, reminder_days the request's or 3.
  // Validates nothing.
  static RecurringTransaction from_request(CreateRecurringRequest request);

  // nullopt when the item is sound, else the message of the first problem:
  // a blank description, an amount of zero or less, a day of the month
  // outside 1..31, a next due date after the end date.
  std::optional<std::string> check() const;

  // The due date that follows `from`, by frequency (the monthly step prefers
  // day_of_month and falls back to the month's last day); nullopt when the
  // end date is reached or passed, or the step leaves the calendar range.
  std::optional<Date> calculate_next_occurrence(const Date& from) const;

  static const FieldTable<RecurringTransaction>& fields();
};

struct CreateRecurringRequest {
  std::string account_id;
  TransactionType transaction_type = TransactionType::Expense;
  Decimal amount;
  std::string description;
  std::optional<std::string> category_id;
  std::optional<std::string> payee;
  RecurrenceFrequency frequency = RecurrenceFrequency::Monthly;
  Date start_date;
  std::optional<Date> end_date;
  std::optional<int32_t> day_of_month;
  std::optional<bool> auto_post;
  std::optional<int32_t> reminder_days;

  static const FieldTable<CreateRecurringRequest>& fields();
};

struct UpdateRecurringRequest {
  std::string id;  // used by the caller to load the item; not applied
  std::optional<std::string> account_id;
  std::optional<TransactionType> transaction_type;
  std::optional<Decimal> amount;
  std::optional<std::string> description;
  UpdateKey<std::string> category_id;
  UpdateKey<std::string> payee;
  std::optional<RecurrenceFrequency> frequency;
  std::optional<Date> next_occurrence;
  UpdateKey<Date> end_date;
  UpdateKey<int32_t> day_of_month;
  std::optional<bool> auto_post;
  UpdateKey<int32_t> reminder_days;
  std::optional<bool> is_active;

  // Given fields replace the item's; null clears a three-state field, and so
  // does an empty category or a blank payee. A new frequency does not move
  // next_occurrence. Id, start date, day_of_week, timestamps and row version
  // stay. Never fails; callers run check() afterwards.
  void apply_to(RecurringTransaction& item) const;

  static const FieldTable<UpdateRecurringRequest>& fields();
};

}  // namespace vk::models
