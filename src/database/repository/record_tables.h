// The tables of records kept by id, named by an enumeration so that no
// table name in a statement ever comes from outside text, and what is read
// or written on any of them by id: whether a row exists, its row_version,
// and the write stamps (created_by, updated_by) that say who made a change.
//
// The caller holds the connection lock (run inside
// Database::with_connection).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.h"

namespace vk::database::repository {

// The tables whose rows carry row_version, created_by and updated_by.
enum class RecordTable {
  Accounts,
  Transactions,
  Categories,
  Budgets,
  SavingsGoals,
  GoalContributions,
  RecurringTransactions,
  CategoryRules
};

// The table's SQL name ("savings_goals" ...).
std::string_view table_name(RecordTable table);

// The row's row_version; nullopt when no row has the id. DatabaseError::Sqlite
// when the statement fails or the stored value is not an integer.
std::optional<int64_t> read_row_version(Connection& connection, RecordTable table,
                                        std::string_view id);

// Sets updated_by, and created_by too when the row was just made, to the
// actor's id. An id without a row changes nothing. DatabaseError::Sqlite on
// failure.
void stamp_row(Connection& connection, RecordTable table, std::string_view id,
               std::string_view actor_id, bool created);

// Whether rows with given ids exist in one table, through one prepared
// statement for many look-ups (the restore asks once per record).
class RowsById {
 public:
  RowsById(Connection& connection, RecordTable table);
  // DatabaseError::Sqlite when the look-up fails.
  bool contains(std::string_view id) {
    st_.bind(1, id);
    const bool found = st_.step();
    st_.reset();
    return found;
  }

 private:
  Statement st_;
};

}  // namespace vk::database::repository
