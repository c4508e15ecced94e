// Budget: an amount for one category per repeating period, with its create
// and update requests.
//
// Nothing is validated: an empty name, a zero or negative amount and an end
// date before the start date are kept as given; the store checks that the
// category exists. A budget's category never changes after creation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models {

struct CreateBudgetRequest;

struct Budget {
  std::string id;
  std::string name;
  std::string category_id;
  Decimal amount;
  BudgetPeriod period = BudgetPeriod::Monthly;
  Date start_date;
  std::optional<Date> end_date;  // kept and returned, not interpreted here
  bool rollover = false;
  bool is_active = true;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // Fresh random id, no end date, no rollover, active, created_at ==
  // updated_at from one clock reading, row version 1.
  static Budget create(std::string name, std::string category_id, Decimal amount,
                       BudgetPeriod period, Date start_date);
  // create() with the request's end date and rollover (false when absent).
  static Budget from_request(CreateBudgetRequest request);

  static const FieldTable<Budget>& fields();
};

struct CreateBudgetRequest {
  std::string name;
  std::string category_id;
  Decimal amount;
  BudgetPeriod period = BudgetPeriod::Monthly;
  Date start_date;
  std::optional<Date> end_date;
  std::optional<bool> rollover;

  static const FieldTable<CreateBudgetRequest>& fields();
};

struct UpdateBudgetRequest {
  std::string id;  // used by the caller to load the budget; not applied
  std::optional<std::string> name;
  std::optional<Decimal> amount;
  std::optional<BudgetPeriod> period;
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  std::optional<bool> rollover;
  std::optional<bool> is_active;

  // Each present field replaces the budget's; an end date once set cannot be
  // removed. Id, category, timestamps and row version stay. Never fails.
  void apply_to(Budget& budget) const;

  static const FieldTable<UpdateBudgetRequest>& fields();
};

}  // namespace vk::models
