/*
 * Selects the recurring items due inside a window of days, turns each into a reminder, and words
 * the notification for one. Selection reads the clock a single time, so the window's edges and the
 * day counts are measured from the same today. Title and body are then built separately from a
 * finished reminder, and only the body goes through the markup escaper.
 */
#include "services/bill_reminders.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "models/timestamp.h"
#include "services/analysis_error.h"

namespace vk::services {

using models::Date;
using models::TransactionType;

const models::FieldTable<BillReminder>& BillReminder::fields() {
  using R = BillReminder;
  using models::field;
  // Built on the first call, which C++ makes thread-safe, and shared by later calls through the
  // returned reference.
  static const models::FieldTable<R> s("BillReminder",
                                       {
                                           field("recurring_id", &R::recurring_id),
                                           field("description", &R::description),
                                           field("amount", &R::amount),
                                           field("due_date", &R::due_date),
                                           field("days_until", &R::days_until),
                                           field("transaction_type", &R::transaction_type),
                                           field("account_name", &R::account_name),
                                           field("category_name", &R::category_name),
                                       });
  return s;
}

namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// "March 05, 2025"
std::string long_date(const Date& d) {
  char buf[40];
  // Months count from 1 and the table from 0, so March reads entry 2. The longest month gives
  // "September 05, 2025", 18 characters plus the terminator, well within the buffer.
  std::snprintf(buf, sizeof buf, "%s %02u, %04d", kMonthNames[d.month() - 1], d.day(), d.year());
  return buf;
}

std::string_view type_word(TransactionType type) {
  switch (type) {
    case TransactionType::Income:
      return "Income";
    case TransactionType::Expense:
      return "Payment";
    case TransactionType::Transfer:
      return "Transfer";
  }
  // Reached only by a value outside the three cases. With no default label, the compiler can warn
  // when an enumerator is added.
  return "Payment";
}

}  // namespace

std::vector<BillReminder> get_bill_reminders(const std::vector<models::RecurringTransaction>& items,
                                             const NameById& account_names,
                                             const NameById& category_names, int32_t days_ahead) {
  const Date today = Date::today_utc();
  std::vector<BillReminder> out;
  // Leaves before the date arithmetic, so a negative count never throws.
  if (days_ahead < 0) return out;
  const Date last = add_days_or_throw(today, days_ahead);

  for (const auto& item : items) {
    if (!item.is_active || !item.reminder_days) continue;
    // With today March 5 and days_ahead 3, March 5 and March 8 pass while March 4 and March 9 do
    // not. Overdue items are dropped, so days_until is never negative in the result.
    if (item.next_occurrence < today || item.next_occurrence > last) continue;
    BillReminder r;
    r.recurring_id = item.id;
    r.description = item.description;
    r.amount = item.amount.to_string();
    r.due_date = item.next_occurrence;
    r.days_until = today.days_until(item.next_occurrence);
    r.transaction_type = item.transaction_type;
    if (auto a = account_names.find(item.account_id); a != account_names.end())
      r.account_name = a->second;
    if (item.category_id)
      if (auto c = category_names.find(*item.category_id); c != category_names.end())
        r.category_name = c->second;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const BillReminder& a, const BillReminder& b) {
    return a.due_date < b.due_date;
  });
  return out;
}

std::string format_notification_title(const BillReminder& reminder) {
  if (reminder.days_until == 0) return reminder.description + " Due Today";
  if (reminder.days_until == 1) return reminder.description + " Due Tomorrow";
  return reminder.description + " Due in " + std::to_string(reminder.days_until) + " Days";
}

std::string format_notification_body(const BillReminder& reminder, bool show_amount) {
  std::string body(type_word(reminder.transaction_type));
  if (show_amount)
    body += ": $" + reminder.amount + " - " + long_date(reminder.due_date);
  else
    body += " due on " + long_date(reminder.due_date);
  // Escaping comes last and once, over the assembled text; escaping a piece beforehand would turn
  // its "&amp;" into "&amp;amp;".
  return escape_notification_markup(body);
}

std::string escape_notification_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Reads the source and writes elsewhere, so an ampersand it has just written is not escaped
    // again: "a<b&c" becomes "a&lt;b&amp;c". UTF-8 multi-byte characters pass through unchanged,
    // since their bytes never equal these three.
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace vk::services
