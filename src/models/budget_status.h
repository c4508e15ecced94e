// BudgetStatus: the state of one budget for the period containing a given
// day, computed by the reports. Written only.
#pragma once

#include <string>

#include "models/budget.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"

namespace vk::models {

struct BudgetStatus {
  Budget budget;
  std::string category_name;
  std::string category_color;
  Decimal spent;
  Decimal remaining;
  double percentage_used = 0;  // share of the amount spent, in per cent
  Date period_start;
  Date period_end;
  bool is_over_budget = false;

  static const FieldTable<BudgetStatus>& fields();
};

}  // namespace vk::models
