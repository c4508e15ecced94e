// CalendarEvent: one item of the bill calendar, for a stored transaction or
// for a due date of a recurring item. Written only; recurring_id is left out
// of the JSON altogether when absent.
//
// The two builders fill the fields from the records; choosing which category
// and account count (only active ones do) is the caller's: pass the category
// or nullptr, and the account's name or the empty text.
#pragma once

#include <optional>
#include <string>

#include "models/category.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/recurring_transaction.h"
#include "models/transaction.h"

namespace vk::models {

struct CalendarEvent {
  std::string id;
  std::string title;
  Date date;
  Decimal amount;
  TransactionType transaction_type = TransactionType::Expense;
  std::optional<std::string> category_name;
  std::optional<std::string> category_color;  // absent whenever category_name is
  bool is_recurring = false;
  std::string account_name;
  std::optional<std::string> recurring_id;  // only on scheduled items

  // The event of a stored transaction: its id, description, date, amount and
  // type; is_recurring when it belongs to a recurring item; no recurring_id.
  static CalendarEvent of_transaction(const Transaction& transaction, const Category* category,
                                      std::string account_name);
  // The event of one due date of a recurring item: id "<item id>_<date>",
  // title "<description> (scheduled)", the item's amount and type.
  static CalendarEvent of_due_date(const RecurringTransaction& item, const Date& due,
                                   const Category* category, std::string account_name);

  static const FieldTable<CalendarEvent>& fields();
};

}  // namespace vk::models
