// Savings goals in the savings_goals table.
//
// Goals are never removed: deletion sets the status to cancelled. The
// listing shows goals whose stored status is exactly "active" or "paused",
// ordered by name (byte order); get_goal finds every goal and reports every
// failure as DatabaseError::NotFound. The listing skips rows that cannot be
// read and fails with DatabaseError::Sqlite on a statement or stepping
// failure; writes fail with DatabaseError::Sqlite (a duplicate id, an
// account that does not exist). Setting the progress never changes the
// status, even when the target is reached.
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/decimal.h"
#include "models/savings_goal.h"

namespace vk::database::repository {

// Maps one row of (id, name, goal_type, target_amount, target_date,
// current_amount, account_id, color, icon, notes, status, created_at,
// updated_at, row_version).
models::SavingsGoal goal_from_row(const Row& row);

models::SavingsGoal get_goal(Connection& connection, std::string_view id);
std::vector<models::SavingsGoal> get_all_goals(Connection& connection);
// Inserts the record as it is (its own status and timestamps).
void create_goal(Connection& connection, const models::SavingsGoal& goal);
// Rewrites every field but the id and created_at; updated_at becomes now.
void update_goal(Connection& connection, const models::SavingsGoal& goal);
// Sets the current amount (progress) alone; updated_at becomes now.
void update_goal_amount(Connection& connection, std::string_view id,
                        const models::Decimal& current_amount);
// Cancels the goal. An unknown id changes nothing (as for both updates).
void delete_goal(Connection& connection, std::string_view id);

}  // namespace vk::database::repository
