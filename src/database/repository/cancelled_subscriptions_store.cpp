/*
 * Records cancelled subscriptions and reads them back, singly or summed up. Statements and column
 * positions both come from kCancelledSubscriptionColumns, and both queries pass through read_list
 * with cancelled_subscription_from_row. The savings summary is built on the full listing, so it
 * covers the same rows in the same order.
 */
#include "database/repository/cancelled_subscriptions_store.h"

#include "database/repository/record_columns.h"
#include "database/repository/store_messages.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using models::CancelledSubscription;

constexpr const auto& C = kCancelledSubscriptionColumns;
const std::string kSelectAll = C.select(" ORDER BY cancelled_at DESC");
// Ordered by the time the record was made, not by cancelled_at, which is only a date and could not
// tell two cancellations of one day apart.
const std::string kSelectForItem = C.select(" WHERE recurring_id = ?1 ORDER BY created_at DESC");
const std::string kInsert = C.insert();

}  // namespace

CancelledSubscription cancelled_subscription_from_row(const Row& row) {
  CancelledSubscription c;
  c.id = row.text(C.at("id"));
  c.recurring_id = row.text(C.at("recurring_id"));
  c.description = row.text(C.at("description"));
  c.amount = row.amount(C.at("amount"));
  c.frequency = row.enumeration<models::RecurrenceFrequency>(C.at("frequency"));
  c.cancelled_at = row.date(C.at("cancelled_at"));
  c.reason = row.optional_text(C.at("reason"));
  c.estimated_yearly_savings = row.amount(C.at("estimated_yearly_savings"));
  c.created_at = row.timestamp(C.at("created_at"));
  return c;
}

void create_cancelled_subscription(Connection& connection, const CancelledSubscription& c) {
  Statement st = connection.prepare(kInsert);
  st.bind(C.insert_param("id"), c.id)
      .bind(C.insert_param("recurring_id"), c.recurring_id)
      .bind(C.insert_param("description"), c.description)
      .bind(C.insert_param("amount"), c.amount)
      .bind(C.insert_param("frequency"), c.frequency)
      .bind(C.insert_param("cancelled_at"), c.cancelled_at)
      .bind(C.insert_param("reason"), c.reason)
      .bind(C.insert_param("estimated_yearly_savings"), c.estimated_yearly_savings)
      .bind(C.insert_param("created_at"), c.created_at);
  st.run();
}

std::vector<CancelledSubscription> get_cancelled_subscriptions(Connection& connection) {
  return read_list(connection, kSelectAll, no_parameters, cancelled_subscription_from_row);
}

std::optional<CancelledSubscription> find_cancelled_subscription(Connection& connection,
                                                                 std::string_view recurring_id) {
  // Read as a list although one record is wanted: an item without records then gives an empty list
  // and nullopt instead of an error. The query sorts newest first, so the front is the latest
  // record that could be read.
  auto records = read_list(
      connection, kSelectForItem, [&](Statement& st) { st.bind(1, recurring_id); },
      cancelled_subscription_from_row);
  if (records.empty()) return std::nullopt;
  return std::move(records.front());
}

models::SavingsSummary get_savings_summary(Connection& connection) {
  auto records = get_cancelled_subscriptions(connection);
  // The read stays outside the try, so its own DatabaseErrors pass through unchanged; only a
  // DecimalError from forming the summary is turned into invalid data.
  try {
    return models::SavingsSummary::of(std::move(records));
  } catch (const models::DecimalError&) {
    throw DatabaseError::invalid_data(messages::kSavingsOutOfRange);
  }
}

}  // namespace vk::database::repository
