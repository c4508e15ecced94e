// The planning commands: budgets, their status, and savings goals. Each runs
// in the local-command frame; the work is the shared body of ops_planning.h.
#include <optional>
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_planning.h"

namespace vk::commands {

namespace local {

using database::Connection;

// The budget is built before run_local, so a request that from_request rejects fails before the
// database is asked for. The lambda then only reads the finished value.
models::Budget create_budget(AppState& state, models::CreateBudgetRequest request) {
  const models::Budget budget = models::Budget::from_request(std::move(request));
  return run_local(state, [&](Connection& c) { return ops_create_budget(c, budget); });
}

std::vector<models::Budget> get_budgets(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_get_budgets(c); });
}

models::Budget get_budget(AppState& state, const std::string& id) {
  return run_local(state, [&](Connection& c) { return ops_get_budget(c, id); });
}

// The request goes down whole, since an update works on a stored budget; no Budget is built here
// as create_budget does.
models::Budget update_budget(AppState& state, const models::UpdateBudgetRequest& request) {
  return run_local(state, [&](Connection& c) { return ops_update_budget(c, request); });
}

void delete_budget(AppState& state, const std::string& id) {
  run_local(state, [&](Connection& c) { ops_delete_budget(c, id); });
}

// Today is the UTC date, not the local one.
std::vector<models::BudgetStatus> get_budget_status(AppState& state,
                                                    const std::optional<models::Date>& as_of) {
  // Worked out once, before the frame, so the whole status is reckoned for a single day even if
  // midnight passes meanwhile. Without as_of, at 23:30 on 31 March in a zone five hours behind UTC
  // it is already 04:30 on 1 April in UTC, so the status is for 1 April. A caller who wants the
  // user's own date must send it.
  const models::Date day = as_of ? *as_of : models::Date::today_utc();
  return run_local(state, [&](Connection& c) { return ops_get_budget_status(c, day); });
}

// Same order as create_budget: convert the request first, then enter the frame with a finished
// goal.
models::SavingsGoal create_goal(AppState& state, models::CreateGoalRequest request) {
  const models::SavingsGoal goal = models::SavingsGoal::from_request(std::move(request));
  return run_local(state, [&](Connection& c) { return ops_create_goal(c, goal); });
}

std::vector<models::SavingsGoal> get_goals(AppState& state) {
  return run_local(state, [](Connection& c) { return ops_get_goals(c); });
}

models::SavingsGoal get_goal(AppState& state, const std::string& id) {
  return run_local(state, [&](Connection& c) { return ops_get_goal(c, id); });
}

// Edits the goal through a request and answers the goal as ops_update_goal returns it;
// update_goal_progress takes just an id and an amount and answers nothing.
models::SavingsGoal update_goal(AppState& state, const models::UpdateGoalRequest& request) {
  return run_local(state, [&](Connection& c) { return ops_update_goal(c, request); });
}

// The amount is a Decimal and is passed on as given, with no check of sign or size here. As
// nothing is returned, a caller who wants to show the new state has to ask again with get_goal or
// get_goals.
void update_goal_progress(AppState& state, const std::string& id, const models::Decimal& amount) {
  run_local(state, [&](Connection& c) { ops_update_goal_progress(c, id, amount); });
}

void delete_goal(AppState& state, const std::string& id) {
  run_local(state, [&](Connection& c) { ops_delete_goal(c, id); });
}

}  // namespace local

// The names after each command label its parameters after the state, in order. "asOfDate" belongs
// to an optional parameter, so get_budget_status can be asked without a date and then uses today
// in UTC.
CommandTable planning_commands() {
  return {
      sync_command<&local::create_budget>("create_budget", "request"),
      sync_command<&local::get_budgets>("get_budgets"),
      sync_command<&local::get_budget>("get_budget", "id"),
      sync_command<&local::update_budget>("update_budget", "request"),
      sync_command<&local::delete_budget>("delete_budget", "id"),
      sync_command<&local::get_budget_status>("get_budget_status", "asOfDate"),
      sync_command<&local::create_goal>("create_goal", "request"),
      sync_command<&local::get_goals>("get_goals"),
      sync_command<&local::get_goal>("get_goal", "id"),
      sync_command<&local::update_goal>("update_goal", "request"),
      sync_command<&local::update_goal_progress>("update_goal_progress", "id", "amount"),
      sync_command<&local::delete_goal>("delete_goal", "id"),
  };
}

}  // namespace vk::commands
