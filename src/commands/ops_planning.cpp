/*
 * Carries out the budget and goal operations by checking the request, then calling the repository
 * functions on the caller's connection. Plain reads go straight through. Creates build the whole
 * record first and check that, while updates check the request, read the stored record, change it
 * in memory and write it back. Budget writes sit inside a savepoint because the check on the
 * readable totals can only run once the row is in place; goal writes have no such check and are
 * single statements. Deletes and goal progress first confirm that the id names a row.
 */
#include "commands/ops_planning.h"

#include <string>
#include <utility>

#include "commands/refusal.h"
#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/record_tables.h"
#include "database/repository/savepoint.h"
#include "database/repository/totals_guard.h"
#include "models/blank_text.h"
#include "services/budget_status_store.h"

namespace vk::commands {

namespace repo = database::repository;

std::vector<models::Budget> ops_get_budgets(database::Connection& connection) {
  return repo::get_all_budgets(connection);
}

models::Budget ops_get_budget(database::Connection& connection, const std::string& id) {
  return repo::get_budget(connection, id);
}

models::Budget ops_create_budget(database::Connection& connection,
                                 models::CreateBudgetRequest request) {
  // Building the record touches no database, so the checks below can look at the finished budget
  // and still refuse before anything is written. The request is moved from here and must not be
  // read again.
  const models::Budget budget = models::Budget::from_request(std::move(request));
  if (models::is_blank(budget.name)) throw Refusal::blank_budget_name();
  // Spending is measured against it: below zero every budget is overspent.
  if (budget.amount.is_negative()) throw Refusal::negative_budget();
  // A budget's amount meets the spending in its reports.
  repo::require_amount_scale(budget.amount);
  // The row goes in first because the totals have to be read with the new budget counted. If they
  // cannot be read, the throw skips release() and the unit is not kept.
  repo::Savepoint unit(connection, "create_budget");
  repo::create_budget(connection, budget);
  repo::require_readable_totals(connection);
  unit.release();
  return budget;
}

models::Budget ops_update_budget(database::Connection& connection,
                                 const models::UpdateBudgetRequest& request) {
  if (request.name && models::is_blank(*request.name)) throw Refusal::blank_budget_name();
  if (request.amount && request.amount->is_negative()) throw Refusal::negative_budget();
  models::Budget budget = repo::get_budget(connection, request.id);
  // Taken before apply_to, which overwrites the budget in place. The amounts are compared as text,
  // so a request that sends the stored amount again counts as no change and skips both amount
  // checks.
  const std::string amount_before = budget.amount.to_string();
  request.apply_to(budget);
  // Only a new amount is held to the totals: older data beyond them does
  // not stop a budget from being renamed.
  const bool new_amount = budget.amount.to_string() != amount_before;
  if (new_amount) repo::require_amount_scale(budget.amount);
  repo::Savepoint unit(connection, "update_budget");
  repo::update_budget(connection, budget);
  if (new_amount) repo::require_readable_totals(connection);
  unit.release();
  return budget;
}

namespace {

// A delete or a new amount for an id that names no row would change
// nothing, and a success would tell the caller it had.
void require_row(database::Connection& connection, repo::RecordTable table, const std::string& id) {
  // Gives a delete or a progress update the same error that a read of an unknown id gives.
  if (!repo::RowsById(connection, table).contains(id)) throw database::DatabaseError::not_found();
}

}  // namespace

void ops_delete_budget(database::Connection& connection, const std::string& id) {
  require_row(connection, repo::RecordTable::Budgets, id);
  repo::delete_budget(connection, id);
}

std::vector<models::BudgetStatus> ops_get_budget_status(database::Connection& connection,
                                                        const std::optional<models::Date>& as_of) {
  // Today is the UTC date, not the local one.
  return services::load_budget_statuses(connection, as_of ? *as_of : models::Date::today_utc());
}

std::vector<models::SavingsGoal> ops_get_goals(database::Connection& connection) {
  return repo::get_all_goals(connection);
}

models::SavingsGoal ops_get_goal(database::Connection& connection, const std::string& id) {
  return repo::get_goal(connection, id);
}

models::SavingsGoal ops_create_goal(database::Connection& connection,
                                    models::CreateGoalRequest request) {
  const models::SavingsGoal goal = models::SavingsGoal::from_request(std::move(request));
  if (models::is_blank(goal.name)) throw Refusal::blank_goal_name();
  if (goal.target_amount.is_negative() || goal.current_amount.is_negative())
    throw Refusal::negative_goal();
  // Both amounts are held to the scale on their own, before the insert. No totals are checked
  // afterwards, so one insert is enough and no savepoint is opened.
  repo::require_amount_scale(goal.target_amount);
  repo::require_amount_scale(goal.current_amount);
  repo::create_goal(connection, goal);
  return goal;
}

models::SavingsGoal ops_update_goal(database::Connection& connection,
                                    const models::UpdateGoalRequest& request) {
  if (request.name && models::is_blank(*request.name)) throw Refusal::blank_goal_name();
  // Either amount alone is enough to refuse, and an absent one is skipped. Looking at the request
  // rather than the merged goal means a rename is not refused over an amount already stored.
  if ((request.target_amount && request.target_amount->is_negative()) ||
      (request.current_amount && request.current_amount->is_negative()))
    throw Refusal::negative_goal();
  models::SavingsGoal goal = repo::get_goal(connection, request.id);
  // Only amounts the request changes: older finer ones do not stop a rename.
  const std::string target_before = goal.target_amount.to_string();
  // Each amount has its own earlier text, so changing the saved amount does not put an untouched
  // target through the scale check. Both must be taken before apply_to.
  const std::string current_before = goal.current_amount.to_string();
  request.apply_to(goal);
  if (goal.target_amount.to_string() != target_before)
    repo::require_amount_scale(goal.target_amount);
  if (goal.current_amount.to_string() != current_before)
    repo::require_amount_scale(goal.current_amount);
  repo::update_goal(connection, goal);
  return goal;
}

void ops_update_goal_progress(database::Connection& connection, const std::string& id,
                              const models::Decimal& amount) {
  // A negative amount is refused even for an unknown id, since this test comes before the row is
  // looked for.
  if (amount.is_negative()) throw Refusal::negative_goal();
  require_row(connection, repo::RecordTable::SavingsGoals, id);
  repo::require_amount_scale(amount);
  repo::update_goal_amount(connection, id, amount);
}

void ops_delete_goal(database::Connection& connection, const std::string& id) {
  require_row(connection, repo::RecordTable::SavingsGoals, id);
  repo::delete_goal(connection, id);
}

}  // namespace vk::commands
