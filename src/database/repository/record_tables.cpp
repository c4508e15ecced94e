/*
 * Reads and stamps rows of any record table by id, through SQL put together at run time. Only the
 * table name is spliced into the text, and it comes from a fixed list indexed by the enumeration;
 * ids and actors are bound as parameters.
 */
#include "database/repository/record_tables.h"

#include <array>

#include "database/repository/totals_bound.h"

namespace vk::database::repository {
namespace {

// Indexed by the enumerator's value, so the order must match RecordTable: SavingsGoals is 4 and
// finds "savings_goals". A table added to one must take the same place in the other.
constexpr std::array<std::string_view, 8> kTableNames{
    "accounts",           "transactions",           "categories",    "budgets", "savings_goals",
    "goal_contributions", "recurring_transactions", "category_rules"};

std::string with_table(std::string_view head, RecordTable table, std::string_view tail) {
  std::string sql(head);
  sql += table_name(table);
  sql += tail;
  return sql;
}

}  // namespace

std::string_view table_name(RecordTable table) { return kTableNames[static_cast<size_t>(table)]; }

std::optional<int64_t> read_row_version(Connection& connection, RecordTable table,
                                        std::string_view id) {
  Statement st =
      connection.prepare(with_table("SELECT row_version FROM ", table, " WHERE id = ?1"));
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.column_int64(0);
}

void stamp_row(Connection& connection, RecordTable table, std::string_view id,
               std::string_view actor_id, bool created) {
  // ?1 appears twice in the first form, so one bind fills both stamps and the id stays ?2 in
  // either form.
  Statement st = connection.prepare(
      created ? with_table("UPDATE ", table, " SET created_by = ?1, updated_by = ?1 WHERE id = ?2")
              : with_table("UPDATE ", table, " SET updated_by = ?1 WHERE id = ?2"));
  st.bind(1, actor_id).bind(2, id);
  BoundWrite bound(connection);  // a stamp changes no amount
  st.run();
  bound.done();
}

RowsById::RowsById(Connection& connection, RecordTable table)
    : st_(connection.prepare(with_table("SELECT 1 FROM ", table, " WHERE id = ?1"))) {}

}  // namespace vk::database::repository
