// Recurring items in the recurring_transactions table, and their
// cancellation.
//
// Items are never removed: deactivation sets is_active to 0. The listing
// shows active items only, soonest next_occurrence first; get_recurring_by_id
// finds inactive ones too and reports every failure as
// DatabaseError::NotFound. The listing skips rows that cannot be read and
// fails with DatabaseError::Sqlite on a statement or stepping failure; writes
// fail with DatabaseError::Sqlite (a duplicate id, an account or category
// that does not exist).
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/cancelled_subscription.h"
#include "models/recurring_transaction.h"

namespace vk::database::repository {

// Maps one row of (id, account_id, transaction_type, amount, description,
// category_id, payee, frequency, start_date, end_date, next_occurrence,
// day_of_month, day_of_week, auto_post, reminder_days, is_active,
// created_at, updated_at, row_version).
models::RecurringTransaction recurring_from_row(const Row& row);

// Inserts every column of the record as it is (an absent reminder_days is
// stored as NULL, not as the table's default).
void create_recurring(Connection& connection, const models::RecurringTransaction& item);
// Rewrites every field but the id and created_at; updated_at becomes now.
// An unknown id changes nothing.
void update_recurring(Connection& connection, const models::RecurringTransaction& item);
std::vector<models::RecurringTransaction> get_all_recurring(Connection& connection);
// Every item, inactive ones included, by next occurrence then id: the rows
// a backup keeps.
std::vector<models::RecurringTransaction> get_every_recurring(Connection& connection);
models::RecurringTransaction get_recurring_by_id(Connection& connection, std::string_view id);
// Marks the item inactive. An unknown id changes nothing.
void deactivate_recurring(Connection& connection, std::string_view id);

// Cancels the item and returns its cancelled-subscription record. The item is
// read first (any failure: DatabaseError::NotFound, nothing written). An
// active item gets a new record (CancelledSubscription::from_recurring with
// the reason as given) and is deactivated, both inside the savepoint
// "cancel_recurring": either both are stored or neither is. An item that is
// already inactive and was cancelled before gets no second record: the
// latest stored one is returned and nothing is written. (An item switched
// off by an update, which left no record, gets its first one.) A yearly
// estimate beyond the range of money amounts is DatabaseError::InvalidData.
models::CancelledSubscription cancel_recurring(Connection& connection, std::string_view id,
                                               std::optional<std::string> reason);

}  // namespace vk::database::repository
