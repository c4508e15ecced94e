// Bill reminders: which recurring items fall due between today and a number
// of days ahead, and the words of the desktop notification for each.
// Pure computation over loaded records; the only outside input is the
// clock (models::Timestamp::now), read once per get_bill_reminders call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/date.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/recurring_transaction.h"

namespace vk::services {

struct BillReminder {
  std::string recurring_id;
  std::string description;
  std::string amount;  // the amount's own decimal text, stored scale kept
  models::Date due_date;
  int64_t days_until = 0;  // whole days from today (UTC) to due_date
  models::TransactionType transaction_type = models::TransactionType::Expense;
  std::string account_name;                  // empty when the account is unknown
  std::optional<std::string> category_name;  // none without a known category

  static const models::FieldTable<BillReminder>& fields();
};

using NameById = std::unordered_map<std::string, std::string>;

// The active items that have reminder days set (any value) and whose next
// occurrence lies from today (UTC) to today + days_ahead, both included,
// earliest due first; items due on one day keep the given order. A negative
// days_ahead gives none. Throws AnalysisError when today + days_ahead lies
// past the supported calendar.
std::vector<BillReminder> get_bill_reminders(const std::vector<models::RecurringTransaction>& items,
                                             const NameById& account_names,
                                             const NameById& category_names, int32_t days_ahead);

// "{description} Due Today", "... Due Tomorrow" or "... Due in {n} Days".
// Plain text: notification servers do not read markup in a title.
std::string format_notification_title(const BillReminder& reminder);

// "Payment: $1200.00 - March 05, 2025" with the amount, "Payment due on
// March 05, 2025" without; "Income" and "Transfer" for those types. The
// result is escaped for notification markup.
std::string format_notification_body(const BillReminder& reminder, bool show_amount);

// `&`, `<` and `>` as `&amp;`, `&lt;` and `&gt;`: notification servers read
// a body as markup, and any text that reaches one may come from a bank file.
std::string escape_notification_markup(std::string_view text);

}  // namespace vk::services
