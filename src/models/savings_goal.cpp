/*
 * Builds savings goals from create requests, lays partial updates over existing ones, and lists
 * the keys under which the goal and its two requests are read or written. A request passes through
 * from_request, which starts from create and then overrides its defaults; a later change goes
 * through apply_to on a goal the caller has loaded. Only the goal's own table carries text limits,
 * so an overlong name in a request gets through here and is refused at the store.
 */
#include "models/savings_goal.h"

#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

namespace {
// Used when a request brings no colour; its 7 characters fit the 50 that the field table allows.
constexpr const char* kDefaultGoalColor = "#3b82f6";
}

SavingsGoal SavingsGoal::create(std::string name, GoalType goal_type, Decimal target_amount) {
  SavingsGoal g;
  g.id = new_record_id();
  g.name = std::move(name);
  g.goal_type = goal_type;
  g.target_amount = target_amount;
  g.color = kDefaultGoalColor;
  g.created_at = Timestamp::now();
  // Copied, not read from the clock again: a second reading could differ and make a new goal look
  // already updated.
  g.updated_at = g.created_at;
  return g;
}

SavingsGoal SavingsGoal::from_request(CreateGoalRequest request) {
  // The name is moved out here, so request.name must not be read below; the remaining members are
  // still intact.
  SavingsGoal g = create(std::move(request.name), request.goal_type, request.target_amount);
  if (request.current_amount) g.current_amount = *request.current_amount;
  g.target_date = request.target_date;
  g.account_id = std::move(request.account_id);
  g.icon = std::move(request.icon);
  g.notes = std::move(request.notes);
  if (request.color) g.color = std::move(*request.color);
  return g;
}

// Each test asks whether a value is present, not whether it is zero or empty. With a target of 500
// and 200 saved, an update holding only a current amount of 0 leaves 500 and 0.
void UpdateGoalRequest::apply_to(SavingsGoal& g) const {
  if (name) g.name = *name;
  if (target_amount) g.target_amount = *target_amount;
  if (current_amount) g.current_amount = *current_amount;
  // The goal's date is itself optional, so assigning without the test would compile and wipe the
  // stored date whenever an update omits it. The same holds for account, icon and notes.
  if (target_date) g.target_date = *target_date;
  if (account_id) g.account_id = *account_id;
  if (color) g.color = *color;
  if (icon) g.icon = *icon;
  if (notes) g.notes = *notes;
  if (status) g.status = *status;
}

// The table is built on the first call and shared by later ones.
const FieldTable<SavingsGoal>& SavingsGoal::fields() {
  using R = SavingsGoal;
  // clang-format off
  static const FieldTable<R> s("SavingsGoal", {
      field("id", &R::id).unlimited(),
      field("name", &R::name).limit("goal name", limits::kName),
      field("goal_type", &R::goal_type),
      field("target_amount", &R::target_amount),
      field("current_amount", &R::current_amount),
      field("target_date", &R::target_date),
      field("account_id", &R::account_id).unlimited(),
      field("color", &R::color).limit("goal colour", limits::kShortCode),
      field("icon", &R::icon).limit("goal icon", limits::kIcon),
      field("notes", &R::notes).limit("goal notes", limits::kNotes),
      field("status", &R::status),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

const FieldTable<CreateGoalRequest>& CreateGoalRequest::fields() {
  using R = CreateGoalRequest;
  // clang-format off
  static const FieldTable<R> s("CreateGoalRequest", {
      field("name", &R::name),
      field("goal_type", &R::goal_type),
      field("target_amount", &R::target_amount),
      field("current_amount", &R::current_amount),
      field("target_date", &R::target_date),
      field("account_id", &R::account_id),
      field("color", &R::color),
      field("icon", &R::icon),
      field("notes", &R::notes),
  });
  // clang-format on
  return s;
}

// A new updatable field needs its row here as well as its line in apply_to.
const FieldTable<UpdateGoalRequest>& UpdateGoalRequest::fields() {
  using R = UpdateGoalRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateGoalRequest", {
      field("id", &R::id),
      field("name", &R::name),
      field("target_amount", &R::target_amount),
      field("current_amount", &R::current_amount),
      field("target_date", &R::target_date),
      field("account_id", &R::account_id),
      field("color", &R::color),
      field("icon", &R::icon),
      field("notes", &R::notes),
      field("status", &R::status),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
