// UpcomingRecurring: one line of the list of upcoming recurring items, filled
// by the command layer. Written only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/date.h"
#include "models/record_codec.h"
#include "models/recurring_transaction.h"

namespace vk::models {

struct UpcomingRecurring {
  RecurringTransaction recurring;
  Date next_date;
  int64_t days_until = 0;
  std::optional<std::string> category_name;
  std::string account_name;

  static const FieldTable<UpcomingRecurring>& fields();
};

}  // namespace vk::models
