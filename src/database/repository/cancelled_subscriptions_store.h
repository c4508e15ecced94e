// Cancelled subscriptions in the cancelled_subscriptions table: written once
// when a recurring item is cancelled (see cancel_recurring), never changed.
//
// Listings skip rows that cannot be read and fail with DatabaseError::Sqlite
// on a statement or stepping failure; the insert fails with
// DatabaseError::Sqlite (e.g. a duplicate id).
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/cancelled_subscription.h"
#include "models/savings_summary.h"

namespace vk::database::repository {

// Maps one row of (id, recurring_id, description, amount, frequency,
// cancelled_at, reason, estimated_yearly_savings, created_at).
models::CancelledSubscription cancelled_subscription_from_row(const Row& row);

// Inserts the record as it is.
void create_cancelled_subscription(Connection& connection,
                                   const models::CancelledSubscription& record);

// Every record, latest cancelled_at first (same day: no fixed order).
std::vector<models::CancelledSubscription> get_cancelled_subscriptions(Connection& connection);

// The latest record made for the recurring item, if any.
std::optional<models::CancelledSubscription> find_cancelled_subscription(
    Connection& connection, std::string_view recurring_id);

// Every record (as listed above) with the exact sum of the yearly estimates
// and its twelfth. A sum outside the range of money amounts is
// DatabaseError::InvalidData.
models::SavingsSummary get_savings_summary(Connection& connection);

}  // namespace vk::database::repository
