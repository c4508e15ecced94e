/*
 * Turns stored transactions and due dates of recurring items into one event shape, so a calendar
 * can show both alike. Both builders copy from the record and share set_category() for the
 * optional category; only a scheduled event also names its recurring item.
 */
#include "models/calendar_event.h"

#include <utility>

namespace vk::models {

namespace {

void set_category(CalendarEvent& e, const Category* category) {
  // Returning early leaves name and colour both absent, so the two are set or missing together.
  if (!category) return;
  e.category_name = category->name;
  e.category_color = category->color;
}

}  // namespace

CalendarEvent CalendarEvent::of_transaction(const Transaction& t, const Category* category,
                                            std::string account_name) {
  CalendarEvent e;
  e.id = t.id;
  e.title = t.description;
  e.date = t.date;
  e.amount = t.amount;
  e.transaction_type = t.transaction_type;
  set_category(e, category);
  e.is_recurring = t.recurring_id.has_value();
  e.account_name = std::move(account_name);
  return e;
}

CalendarEvent CalendarEvent::of_due_date(const RecurringTransaction& item, const Date& due,
                                         const Category* category, std::string account_name) {
  CalendarEvent e;
  // The item's id alone would repeat for each of its due dates; adding the date tells them apart,
  // and the bare id stays available in recurring_id.
  e.id = item.id + "_" + due.to_string();
  e.title = item.description + " (scheduled)";
  e.date = due;
  e.amount = item.amount;
  e.transaction_type = item.transaction_type;
  set_category(e, category);
  e.is_recurring = true;
  e.account_name = std::move(account_name);
  e.recurring_id = item.id;
  return e;
}

const FieldTable<CalendarEvent>& CalendarEvent::fields() {
  using R = CalendarEvent;
  // clang-format off
  static const FieldTable<R> s("CalendarEvent", {
      field("id", &R::id),
      field("title", &R::title),
      field("date", &R::date),
      field("amount", &R::amount),
      field("transaction_type", &R::transaction_type),
      field("category_name", &R::category_name),
      field("category_color", &R::category_color),
      field("is_recurring", &R::is_recurring),
      field("account_name", &R::account_name),
      field("recurring_id", &R::recurring_id).omit_when_absent(),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
