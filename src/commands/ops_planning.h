// The bodies of the budget and goal operations (their rows are in
// operations.h). Each runs once under the connection lock; the first store
// call that fails ends it with its DatabaseError and nothing after it runs.
//
// Creates store the record exactly as from_request builds it. Updates read the
// record ("Record not found" when no row has the id, nothing written), apply
// the request and write it; they return the record as changed in memory, so
// its updated_at and row_version are the values read, not the stored ones.
// Deletions and progress write without reading: an id without a row changes
// nothing and is no error. Budgets are deactivated, goals cancelled.
//
// Before anything is read, a create or an update that gives a blank name
// (nothing but white space) is refused (Refusal::blank_budget_name,
// Refusal::blank_goal_name), and so is a negative budget amount or goal
// amount, saved progress included (Refusal::negative_budget,
// Refusal::negative_goal).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "models/budget.h"
#include "models/budget_status.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/savings_goal.h"

namespace vk::commands {

// The active budgets, by name.
std::vector<models::Budget> ops_get_budgets(database::Connection& connection);
// One budget, active or not.
models::Budget ops_get_budget(database::Connection& connection, const std::string& id);
// Stores the budget Budget::from_request builds and returns it.
models::Budget ops_create_budget(database::Connection& connection,
                                 models::CreateBudgetRequest request);
// Read, UpdateBudgetRequest::apply_to, write (null fields change nothing, so
// an end date cannot be cleared and the category never changes).
models::Budget ops_update_budget(database::Connection& connection,
                                 const models::UpdateBudgetRequest& request);
void ops_delete_budget(database::Connection& connection, const std::string& id);
// One status per active budget, in name order, for the period of each that
// holds `as_of` (today's UTC date when not given). Throws
// services::AnalysisError when a period leaves the calendar.
std::vector<models::BudgetStatus> ops_get_budget_status(database::Connection& connection,
                                                        const std::optional<models::Date>& as_of);

// The active and paused goals, by name.
std::vector<models::SavingsGoal> ops_get_goals(database::Connection& connection);
// One goal, whatever its status.
models::SavingsGoal ops_get_goal(database::Connection& connection, const std::string& id);
// Stores the goal SavingsGoal::from_request builds and returns it.
models::SavingsGoal ops_create_goal(database::Connection& connection,
                                    models::CreateGoalRequest request);
// Read, UpdateGoalRequest::apply_to, write.
models::SavingsGoal ops_update_goal(database::Connection& connection,
                                    const models::UpdateGoalRequest& request);
// The saved amount becomes `amount` (replaced, not added); the status stays.
void ops_update_goal_progress(database::Connection& connection, const std::string& id,
                              const models::Decimal& amount);
void ops_delete_goal(database::Connection& connection, const std::string& id);

}  // namespace vk::commands
