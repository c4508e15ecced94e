#include "database/repository/budgets_store.h"

#include "database/repository/row_list.h"

namespace vk::database::repository {
namespace {

using models::Budget;

constexpr std::string_view kSelectById =
    "SELECT id, name, category_id, amount, period, start_date, end_date, rollover, is_active, "
    "created_at, updated_at, row_version FROM budgets WHERE id = ?1";
constexpr std::string_view kSelectActive =
    "SELECT id, name, category_id, amount, period, start_date, end_date, rollover, is_active, "
    "created_at, updated_at, row_version FROM budgets WHERE is_active = 1 ORDER BY name";

}  // namespace

Budget budget_from_row(const Row& row) {
  Budget b;
  b.id = row.text(0);
  b.name = row.text(1);
  b.category_id = row.text(2);
  b.amount = row.amount(3);
  b.period = row.enumeration<models::BudgetPeriod>(4);
  b.start_date = row.date(5);
  b.end_date = row.optional_date(6);
  b.rollover = row.boolean(7);
  b.is_active = row.boolean(8);
  b.created_at = row.timestamp(9);
  b.updated_at = row.timestamp(10);
  b.row_version = row.int64(11);
  return b;
}

Budget get_budget(Connection& connection, std::string_view id) {
  return read_one(connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, budget_from_row);
}

std::vector<Budget> get_all_budgets(Connection& connection) {
  return read_all(connection, kSelectActive, no_parameters, budget_from_row);
}

void create_budget(Connection& connection, const Budget& b) {
  Statement st = connection.prepare(
      "INSERT INTO budgets (id, name, category_id, amount, period, start_date, end_date, "
      "rollover, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  st.bind(1, b.id)
      .bind(2, b.name)
      .bind(3, b.category_id)
      .bind(4, b.amount)
      .bind(5, b.period)
      .bind(6, b.start_date)
      .bind(7, b.end_date)
      .bind(8, b.rollover)
      .bind(9, b.is_active)
      .bind(10, b.created_at)
      .bind(11, b.updated_at);
  st.run();
}

void update_budget(Connection& connection, const Budget& b) {
  Statement st = connection.prepare(
      "UPDATE budgets SET name = ?1, category_id = ?2, amount = ?3, period = ?4, "
      "start_date = ?5, end_date = ?6, rollover = ?7, is_active = ?8, updated_at = ?9 "
      "WHERE id = ?10");
  st.bind(1, b.name)
      .bind(2, b.category_id)
      .bind(3, b.amount)
      .bind(4, b.period)
      .bind(5, b.start_date)
      .bind(6, b.end_date)
      .bind(7, b.rollover)
      .bind(8, b.is_active)
      .bind(9, models::Timestamp::now())
      .bind(10, b.id);
  st.run();
}

void delete_budget(Connection& connection, std::string_view id) {
  Statement st = connection.prepare("UPDATE budgets SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

}  // namespace vk::database::repository
