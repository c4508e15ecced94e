/*
 * Lists the keys of one upcoming item, in a table built once on first use.
 */
#include "models/upcoming_recurring.h"

namespace vk::models {

// The recurring row binds a whole record, so that record's own fields are not repeated here.
const FieldTable<UpcomingRecurring>& UpcomingRecurring::fields() {
  using R = UpcomingRecurring;
  // clang-format off
  static const FieldTable<R> s("UpcomingRecurring", {
      field("recurring", &R::recurring),
      field("next_date", &R::next_date),
      field("days_until", &R::days_until),
      field("category_name", &R::category_name),
      field("account_name", &R::account_name),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
