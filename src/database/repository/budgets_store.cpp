/*
 * Reads, writes and deactivates budgets. Its select, insert and update statements are built once
 * from kBudgetColumns, and the same table gives each column's position when a row is read and each
 * parameter's when one is bound, so no index is counted by hand. The reads hand a query to
 * read_one or read_list, with budget_from_row turning rows into records. Creating and updating
 * check the text limits first, then run the statement between the making of a BoundWrite and its
 * raise with the budget's amount.
 */
#include "database/repository/budgets_store.h"

#include "database/repository/record_columns.h"
#include "database/repository/text_limits.h"
#include "database/repository/totals_bound.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using models::Budget;

constexpr const auto& C = kBudgetColumns;
const std::string kSelectById = C.select(" WHERE id = ?1");
const std::string kSelectActive = C.select(" WHERE is_active = 1 ORDER BY name");
const std::string kInsert = C.insert();
const std::string kUpdate = C.update();

}  // namespace

Budget budget_from_row(const Row& row) {
  Budget b;
  b.id = row.text(C.at("id"));
  b.name = row.text(C.at("name"));
  b.category_id = row.text(C.at("category_id"));
  b.amount = row.amount(C.at("amount"));
  b.period = row.enumeration<models::BudgetPeriod>(C.at("period"));
  b.start_date = row.date(C.at("start_date"));
  b.end_date = row.optional_date(C.at("end_date"));
  b.rollover = row.boolean(C.at("rollover"));
  b.is_active = row.boolean(C.at("is_active"));
  b.created_at = row.timestamp(C.at("created_at"));
  b.updated_at = row.timestamp(C.at("updated_at"));
  b.row_version = row.int64(C.at("row_version"));
  return b;
}

Budget get_budget(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, budget_from_row);
}

std::vector<Budget> get_all_budgets(Connection& connection) {
  return read_list(connection, kSelectActive, no_parameters, budget_from_row);
}

void create_budget(Connection& connection, const Budget& b) {
  require_text_limits(b);
  Statement st = connection.prepare(kInsert);
  st.bind(C.insert_param("id"), b.id)
      .bind(C.insert_param("name"), b.name)
      .bind(C.insert_param("category_id"), b.category_id)
      .bind(C.insert_param("amount"), b.amount)
      .bind(C.insert_param("period"), b.period)
      .bind(C.insert_param("start_date"), b.start_date)
      .bind(C.insert_param("end_date"), b.end_date)
      .bind(C.insert_param("rollover"), b.rollover)
      .bind(C.insert_param("is_active"), b.is_active)
      .bind(C.insert_param("created_at"), b.created_at)
      .bind(C.insert_param("updated_at"), b.updated_at);
  // Made before the statement runs and given the amount only after it: when run throws, for
  // instance on a duplicate id, raise is not reached.
  BoundWrite bound(connection);
  st.run();
  bound.raise(b.amount);
}

void update_budget(Connection& connection, const Budget& b) {
  require_text_limits(b);
  Statement st = connection.prepare(kUpdate);
  // created_at is not bound, so the stored creation time stays; updated_at is read from the clock,
  // and the value in b is ignored.
  st.bind(C.update_param("name"), b.name)
      .bind(C.update_param("category_id"), b.category_id)
      .bind(C.update_param("amount"), b.amount)
      .bind(C.update_param("period"), b.period)
      .bind(C.update_param("start_date"), b.start_date)
      .bind(C.update_param("end_date"), b.end_date)
      .bind(C.update_param("rollover"), b.rollover)
      .bind(C.update_param("is_active"), b.is_active)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), b.id);
  BoundWrite bound(connection);
  st.run();
  bound.raise(b.amount);
}

void delete_budget(Connection& connection, std::string_view id) {
  // The row keeps its amount and only the flag and the time change, so this path makes no
  // BoundWrite.
  Statement st =
      connection.prepare("UPDATE budgets SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

}  // namespace vk::database::repository
