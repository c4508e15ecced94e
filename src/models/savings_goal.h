// SavingsGoal: an amount the user wants to reach, with its create and update
// requests.
//
// The current amount is a plain value the user sets; nothing derives it and
// nothing changes the status when the target is reached: a goal becomes
// completed only when an update says so. No value is validated. A goal's
// type never changes once created.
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

struct CreateGoalRequest;

struct SavingsGoal {
  std::string id;
  std::string name;
  GoalType goal_type = GoalType::Custom;
  Decimal target_amount;
  Decimal current_amount;
  std::optional<Date> target_date;
  std::optional<std::string> account_id;
  std::string color;
  std::optional<std::string> icon;
  std::optional<std::string> notes;
  GoalStatus status = GoalStatus::Active;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // Fresh random id, current amount 0, colour "#3b82f6", active, created_at
  // == updated_at from one clock reading, row version 1.
  static SavingsGoal create(std::string name, GoalType goal_type, Decimal target_amount);
  // create() with the request's current amount and colour when given (any
  // text, the empty one included) and its date, account, icon and notes.
  static SavingsGoal from_request(CreateGoalRequest request);

  static const FieldTable<SavingsGoal>& fields();
};

struct CreateGoalRequest {
  std::string name;
  GoalType goal_type = GoalType::Custom;
  Decimal target_amount;
  std::optional<Decimal> current_amount;
  std::optional<Date> target_date;
  std::optional<std::string> account_id;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> notes;

  static const FieldTable<CreateGoalRequest>& fields();
};

struct UpdateGoalRequest {
  std::string id;  // used by the caller to load the goal; not applied
  std::optional<std::string> name;
  std::optional<Decimal> target_amount;
  std::optional<Decimal> current_amount;
  std::optional<Date> target_date;
  std::optional<std::string> account_id;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> notes;
  std::optional<GoalStatus> status;

  // Each present field replaces the goal's; nothing can be cleared, and the
  // status changes only when given (any status may follow any other). Id,
  // type, timestamps and row version stay. Never fails.
  void apply_to(SavingsGoal& goal) const;

  static const FieldTable<UpdateGoalRequest>& fields();
};

}  // namespace vk::models
