// Budgets in the budgets table.
//
// Budgets are never removed: deletion marks them inactive, and the listing
// shows active budgets only, ordered by name (byte order). get_budget finds
// inactive ones too and reports every failure as DatabaseError::NotFound;
// the listing skips rows that cannot be read and fails with
// DatabaseError::Sqlite on a statement or stepping failure; writes fail with
// DatabaseError::Sqlite (a duplicate id, a category that does not exist).
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/budget.h"

namespace vk::database::repository {

// Maps one row of (id, name, category_id, amount, period, start_date,
// end_date, rollover, is_active, created_at, updated_at, row_version).
models::Budget budget_from_row(const Row& row);

models::Budget get_budget(Connection& connection, std::string_view id);
std::vector<models::Budget> get_all_budgets(Connection& connection);
// Inserts the record as it is (its own timestamps; not its row version).
void create_budget(Connection& connection, const models::Budget& budget);
// Rewrites every field but the id and created_at; updated_at becomes now.
// An unknown id changes nothing.
void update_budget(Connection& connection, const models::Budget& budget);
// Marks the budget inactive (again, if it already is). An unknown id
// changes nothing.
void delete_budget(Connection& connection, std::string_view id);

}  // namespace vk::database::repository
