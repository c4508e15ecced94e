/*
 * Stores savings goals through statements built from kGoalColumns, with columns bound and read by
 * name rather than by hand-kept numbers. Both reads map their rows with goal_from_row; create_goal
 * and update_goal check text limits before they prepare anything. Deletion is an update of the
 * status, which takes the goal out of the listing while a read by id still selects it.
 */
#include "database/repository/goals_store.h"

#include "database/repository/record_columns.h"
#include "database/repository/text_limits.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using models::SavingsGoal;

constexpr const auto& C = kGoalColumns;
// These strings are built during static initialisation, so code that runs in another file's static
// initialiser must not call the functions here.
const std::string kSelectById = C.select(" WHERE id = ?1");
const std::string kSelectListed = C.select(" WHERE status IN ('active', 'paused') ORDER BY name");
const std::string kInsert = C.insert();
const std::string kUpdate = C.update();

}  // namespace

// The row must come from a SELECT with the list C.select makes, because C.at counts within that
// list: id is 0, name 1, goal_type 2.
SavingsGoal goal_from_row(const Row& row) {
  SavingsGoal g;
  g.id = row.text(C.at("id"));
  g.name = row.text(C.at("name"));
  g.goal_type = row.enumeration<models::GoalType>(C.at("goal_type"));
  g.target_amount = row.amount(C.at("target_amount"));
  g.target_date = row.optional_date(C.at("target_date"));
  g.current_amount = row.amount(C.at("current_amount"));
  g.account_id = row.optional_text(C.at("account_id"));
  g.color = row.text(C.at("color"));
  g.icon = row.optional_text(C.at("icon"));
  g.notes = row.optional_text(C.at("notes"));
  g.status = row.enumeration<models::GoalStatus>(C.at("status"));
  g.created_at = row.timestamp(C.at("created_at"));
  g.updated_at = row.timestamp(C.at("updated_at"));
  g.row_version = row.int64(C.at("row_version"));
  return g;
}

SavingsGoal get_goal(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, goal_from_row);
}

std::vector<SavingsGoal> get_all_goals(Connection& connection) {
  return read_list(connection, kSelectListed, no_parameters, goal_from_row);
}

void create_goal(Connection& connection, const SavingsGoal& g) {
  require_text_limits(g);
  Statement st = connection.prepare(kInsert);
  // Every column marked for the INSERT needs its bind here. The build checks the names that are
  // asked for, not one left out, and SQLite takes an unbound parameter as NULL.
  st.bind(C.insert_param("id"), g.id)
      .bind(C.insert_param("name"), g.name)
      .bind(C.insert_param("goal_type"), g.goal_type)
      .bind(C.insert_param("target_amount"), g.target_amount)
      .bind(C.insert_param("target_date"), g.target_date)
      .bind(C.insert_param("current_amount"), g.current_amount)
      .bind(C.insert_param("account_id"), g.account_id)
      .bind(C.insert_param("color"), g.color)
      .bind(C.insert_param("icon"), g.icon)
      .bind(C.insert_param("notes"), g.notes)
      .bind(C.insert_param("status"), g.status)
      .bind(C.insert_param("created_at"), g.created_at)
      .bind(C.insert_param("updated_at"), g.updated_at);
  st.run();
}

void update_goal(Connection& connection, const SavingsGoal& g) {
  require_text_limits(g);
  Statement st = connection.prepare(kUpdate);
  // The time bound is the current one, so g.updated_at is ignored and the caller's copy is out of
  // date afterwards. The key follows the set columns: with the eleven bound here, the id is ?12.
  st.bind(C.update_param("name"), g.name)
      .bind(C.update_param("goal_type"), g.goal_type)
      .bind(C.update_param("target_amount"), g.target_amount)
      .bind(C.update_param("target_date"), g.target_date)
      .bind(C.update_param("current_amount"), g.current_amount)
      .bind(C.update_param("account_id"), g.account_id)
      .bind(C.update_param("color"), g.color)
      .bind(C.update_param("icon"), g.icon)
      .bind(C.update_param("notes"), g.notes)
      .bind(C.update_param("status"), g.status)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), g.id);
  st.run();
}

void update_goal_amount(Connection& connection, std::string_view id,
                        const models::Decimal& current_amount) {
  // This text is written by hand, so the column table's build-time checks do not cover it, and a
  // renamed column must be changed here as well.
  Statement st = connection.prepare(
      "UPDATE savings_goals SET current_amount = ?1, updated_at = ?2 WHERE id = ?3");
  st.bind(1, current_amount).bind(2, models::Timestamp::now()).bind(3, id);
  st.run();
}

void delete_goal(Connection& connection, std::string_view id) {
  // The current status is not tested, so cancelling a goal again only moves updated_at.
  Statement st = connection.prepare(
      "UPDATE savings_goals SET status = 'cancelled', updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

}  // namespace vk::database::repository
