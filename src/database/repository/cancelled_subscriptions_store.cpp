#include "database/repository/cancelled_subscriptions_store.h"

#include "database/repository/row_list.h"
#include "database/repository/store_messages.h"

namespace vk::database::repository {
namespace {

using models::CancelledSubscription;

constexpr std::string_view kSelectAll =
    "SELECT id, recurring_id, description, amount, frequency, cancelled_at, reason, "
    "estimated_yearly_savings, created_at FROM cancelled_subscriptions "
    "ORDER BY cancelled_at DESC";
constexpr std::string_view kSelectForItem =
    "SELECT id, recurring_id, description, amount, frequency, cancelled_at, reason, "
    "estimated_yearly_savings, created_at FROM cancelled_subscriptions "
    "WHERE recurring_id = ?1 ORDER BY created_at DESC";

}  // namespace

CancelledSubscription cancelled_subscription_from_row(const Row& row) {
  CancelledSubscription c;
  c.id = row.text(0);
  c.recurring_id = row.text(1);
  c.description = row.text(2);
  c.amount = row.amount(3);
  c.frequency = row.enumeration<models::RecurrenceFrequency>(4);
  c.cancelled_at = row.date(5);
  c.reason = row.optional_text(6);
  c.estimated_yearly_savings = row.amount(7);
  c.created_at = row.timestamp(8);
  return c;
}

void create_cancelled_subscription(Connection& connection, const CancelledSubscription& c) {
  Statement st = connection.prepare(
      "INSERT INTO cancelled_subscriptions (id, recurring_id, description, amount, frequency, "
      "cancelled_at, reason, estimated_yearly_savings, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  st.bind(1, c.id)
      .bind(2, c.recurring_id)
      .bind(3, c.description)
      .bind(4, c.amount)
      .bind(5, c.frequency)
      .bind(6, c.cancelled_at)
      .bind(7, c.reason)
      .bind(8, c.estimated_yearly_savings)
      .bind(9, c.created_at);
  st.run();
}

std::vector<CancelledSubscription> get_cancelled_subscriptions(Connection& connection) {
  return read_all(connection, kSelectAll, no_parameters, cancelled_subscription_from_row);
}

std::optional<CancelledSubscription> find_cancelled_subscription(Connection& connection,
                                                                 std::string_view recurring_id) {
  auto records = read_all(
      connection, kSelectForItem, [&](Statement& st) { st.bind(1, recurring_id); },
      cancelled_subscription_from_row);
  if (records.empty()) return std::nullopt;
  return std::move(records.front());
}

models::SavingsSummary get_savings_summary(Connection& connection) {
  auto records = get_cancelled_subscriptions(connection);
  try {
    return models::SavingsSummary::of(std::move(records));
  } catch (const models::DecimalError&) {
    throw DatabaseError::invalid_data(messages::kSavingsOutOfRange);
  }
}

}  // namespace vk::database::repository
