#include "commands/ops_planning.h"

#include <utility>

#include "database/repository/budgets_store.h"
#include "database/repository/goals_store.h"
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
  const models::Budget budget = models::Budget::from_request(std::move(request));
  repo::create_budget(connection, budget);
  return budget;
}

models::Budget ops_update_budget(database::Connection& connection,
                                 const models::UpdateBudgetRequest& request) {
  models::Budget budget = repo::get_budget(connection, request.id);
  request.apply_to(budget);
  repo::update_budget(connection, budget);
  return budget;
}

void ops_delete_budget(database::Connection& connection, const std::string& id) {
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
  repo::create_goal(connection, goal);
  return goal;
}

models::SavingsGoal ops_update_goal(database::Connection& connection,
                                    const models::UpdateGoalRequest& request) {
  models::SavingsGoal goal = repo::get_goal(connection, request.id);
  request.apply_to(goal);
  repo::update_goal(connection, goal);
  return goal;
}

void ops_update_goal_progress(database::Connection& connection, const std::string& id,
                              const models::Decimal& amount) {
  repo::update_goal_amount(connection, id, amount);
}

void ops_delete_goal(database::Connection& connection, const std::string& id) {
  repo::delete_goal(connection, id);
}

}  // namespace vk::commands
