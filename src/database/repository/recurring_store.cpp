#include "database/repository/recurring_store.h"

#include "database/repository/cancelled_subscriptions_store.h"
#include "database/repository/row_list.h"
#include "database/repository/savepoint.h"
#include "database/repository/store_messages.h"

namespace vk::database::repository {
namespace {

using models::RecurringTransaction;

constexpr std::string_view kSelectById =
    "SELECT id, account_id, transaction_type, amount, description, category_id, payee, "
    "frequency, start_date, end_date, next_occurrence, day_of_month, day_of_week, auto_post, "
    "reminder_days, is_active, created_at, updated_at, row_version FROM recurring_transactions "
    "WHERE id = ?1";
constexpr std::string_view kSelectActive =
    "SELECT id, account_id, transaction_type, amount, description, category_id, payee, "
    "frequency, start_date, end_date, next_occurrence, day_of_month, day_of_week, auto_post, "
    "reminder_days, is_active, created_at, updated_at, row_version FROM recurring_transactions "
    "WHERE is_active = 1 ORDER BY next_occurrence";

}  // namespace

RecurringTransaction recurring_from_row(const Row& row) {
  RecurringTransaction r;
  r.id = row.text(0);
  r.account_id = row.text(1);
  r.transaction_type = row.enumeration<models::TransactionType>(2);
  r.amount = row.amount(3);
  r.description = row.text(4);
  r.category_id = row.optional_text(5);
  r.payee = row.optional_text(6);
  r.frequency = row.enumeration<models::RecurrenceFrequency>(7);
  r.start_date = row.date(8);
  r.end_date = row.optional_date(9);
  r.next_occurrence = row.date(10);
  r.day_of_month = row.optional_int32(11);
  r.day_of_week = row.optional_int32(12);
  r.auto_post = row.boolean(13);
  r.reminder_days = row.optional_int32(14);
  r.is_active = row.boolean(15);
  r.created_at = row.timestamp(16);
  r.updated_at = row.timestamp(17);
  r.row_version = row.int64(18);
  return r;
}

void create_recurring(Connection& connection, const RecurringTransaction& r) {
  Statement st = connection.prepare(
      "INSERT INTO recurring_transactions (id, account_id, transaction_type, amount, "
      "description, category_id, payee, frequency, start_date, end_date, next_occurrence, "
      "day_of_month, day_of_week, auto_post, reminder_days, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18)");
  st.bind(1, r.id)
      .bind(2, r.account_id)
      .bind(3, r.transaction_type)
      .bind(4, r.amount)
      .bind(5, r.description)
      .bind(6, r.category_id)
      .bind(7, r.payee)
      .bind(8, r.frequency)
      .bind(9, r.start_date)
      .bind(10, r.end_date)
      .bind(11, r.next_occurrence)
      .bind(12, r.day_of_month)
      .bind(13, r.day_of_week)
      .bind(14, r.auto_post)
      .bind(15, r.reminder_days)
      .bind(16, r.is_active)
      .bind(17, r.created_at)
      .bind(18, r.updated_at);
  st.run();
}

void update_recurring(Connection& connection, const RecurringTransaction& r) {
  Statement st = connection.prepare(
      "UPDATE recurring_transactions SET account_id = ?1, transaction_type = ?2, amount = ?3, "
      "description = ?4, category_id = ?5, payee = ?6, frequency = ?7, start_date = ?8, "
      "end_date = ?9, next_occurrence = ?10, day_of_month = ?11, day_of_week = ?12, "
      "auto_post = ?13, reminder_days = ?14, is_active = ?15, updated_at = ?16 WHERE id = ?17");
  st.bind(1, r.account_id)
      .bind(2, r.transaction_type)
      .bind(3, r.amount)
      .bind(4, r.description)
      .bind(5, r.category_id)
      .bind(6, r.payee)
      .bind(7, r.frequency)
      .bind(8, r.start_date)
      .bind(9, r.end_date)
      .bind(10, r.next_occurrence)
      .bind(11, r.day_of_month)
      .bind(12, r.day_of_week)
      .bind(13, r.auto_post)
      .bind(14, r.reminder_days)
      .bind(15, r.is_active)
      .bind(16, models::Timestamp::now())
      .bind(17, r.id);
  st.run();
}

std::vector<RecurringTransaction> get_all_recurring(Connection& connection) {
  return read_all(connection, kSelectActive, no_parameters, recurring_from_row);
}

RecurringTransaction get_recurring_by_id(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, recurring_from_row);
}

void deactivate_recurring(Connection& connection, std::string_view id) {
  Statement st = connection.prepare(
      "UPDATE recurring_transactions SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

models::CancelledSubscription cancel_recurring(Connection& connection, std::string_view id,
                                               std::optional<std::string> reason) {
  const RecurringTransaction item = get_recurring_by_id(connection, id);
  if (!item.is_active) {
    // Cancelling twice (a repeated click, a retried request) must not count
    // the same saving twice in the summary.
    if (auto earlier = find_cancelled_subscription(connection, item.id)) return *earlier;
  }
  models::CancelledSubscription record;
  try {
    record = models::CancelledSubscription::from_recurring(item, std::move(reason));
  } catch (const models::DecimalError&) {
    throw DatabaseError::invalid_data(messages::kEstimateOutOfRange);
  }
  // A record without the deactivation would leave the bill running while the
  // summary already counts it as saved; the savepoint keeps the two together.
  Savepoint savepoint(connection, "cancel_recurring");
  create_cancelled_subscription(connection, record);
  if (item.is_active) deactivate_recurring(connection, item.id);
  savepoint.release();
  return record;
}

}  // namespace vk::database::repository
