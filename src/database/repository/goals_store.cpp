#include "database/repository/goals_store.h"

#include "database/repository/row_list.h"

namespace vk::database::repository {
namespace {

using models::SavingsGoal;

constexpr std::string_view kSelectById =
    "SELECT id, name, goal_type, target_amount, target_date, current_amount, account_id, color, "
    "icon, notes, status, created_at, updated_at, row_version FROM savings_goals WHERE id = ?1";
constexpr std::string_view kSelectListed =
    "SELECT id, name, goal_type, target_amount, target_date, current_amount, account_id, color, "
    "icon, notes, status, created_at, updated_at, row_version FROM savings_goals "
    "WHERE status IN ('active', 'paused') ORDER BY name";

}  // namespace

SavingsGoal goal_from_row(const Row& row) {
  SavingsGoal g;
  g.id = row.text(0);
  g.name = row.text(1);
  g.goal_type = row.enumeration<models::GoalType>(2);
  g.target_amount = row.amount(3);
  g.target_date = row.optional_date(4);
  g.current_amount = row.amount(5);
  g.account_id = row.optional_text(6);
  g.color = row.text(7);
  g.icon = row.optional_text(8);
  g.notes = row.optional_text(9);
  g.status = row.enumeration<models::GoalStatus>(10);
  g.created_at = row.timestamp(11);
  g.updated_at = row.timestamp(12);
  g.row_version = row.int64(13);
  return g;
}

SavingsGoal get_goal(Connection& connection, std::string_view id) {
  return read_one(connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, goal_from_row);
}

std::vector<SavingsGoal> get_all_goals(Connection& connection) {
  return read_all(connection, kSelectListed, no_parameters, goal_from_row);
}

void create_goal(Connection& connection, const SavingsGoal& g) {
  Statement st = connection.prepare(
      "INSERT INTO savings_goals (id, name, goal_type, target_amount, target_date, "
      "current_amount, account_id, color, icon, notes, status, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  st.bind(1, g.id)
      .bind(2, g.name)
      .bind(3, g.goal_type)
      .bind(4, g.target_amount)
      .bind(5, g.target_date)
      .bind(6, g.current_amount)
      .bind(7, g.account_id)
      .bind(8, g.color)
      .bind(9, g.icon)
      .bind(10, g.notes)
      .bind(11, g.status)
      .bind(12, g.created_at)
      .bind(13, g.updated_at);
  st.run();
}

void update_goal(Connection& connection, const SavingsGoal& g) {
  Statement st = connection.prepare(
      "UPDATE savings_goals SET name = ?1, goal_type = ?2, target_amount = ?3, target_date = ?4, "
      "current_amount = ?5, account_id = ?6, color = ?7, icon = ?8, notes = ?9, status = ?10, "
      "updated_at = ?11 WHERE id = ?12");
  st.bind(1, g.name)
      .bind(2, g.goal_type)
      .bind(3, g.target_amount)
      .bind(4, g.target_date)
      .bind(5, g.current_amount)
      .bind(6, g.account_id)
      .bind(7, g.color)
      .bind(8, g.icon)
      .bind(9, g.notes)
      .bind(10, g.status)
      .bind(11, models::Timestamp::now())
      .bind(12, g.id);
  st.run();
}

void update_goal_amount(Connection& connection, std::string_view id,
                        const models::Decimal& current_amount) {
  Statement st = connection.prepare(
      "UPDATE savings_goals SET current_amount = ?1, updated_at = ?2 WHERE id = ?3");
  st.bind(1, current_amount).bind(2, models::Timestamp::now()).bind(3, id);
  st.run();
}

void delete_goal(Connection& connection, std::string_view id) {
  Statement st = connection.prepare(
      "UPDATE savings_goals SET status = 'cancelled', updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

}  // namespace vk::database::repository
