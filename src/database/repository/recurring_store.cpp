/*
 * Maps recurring transactions between their table and the model, and cancels them. The SELECT,
 * INSERT and UPDATE texts come from one column table, and the mapper and the binds look up their
 * positions in that same table by name, so the three stay in step. Cancelling ties the pieces
 * together: it reads the item, derives a cancellation record from it, then stores that record and
 * deactivates the item under one savepoint.
 */
#include "database/repository/recurring_store.h"

#include "database/repository/cancelled_subscriptions_store.h"
#include "database/repository/record_columns.h"
#include "database/repository/savepoint.h"
#include "database/repository/store_messages.h"
#include "database/repository/text_limits.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using models::RecurringTransaction;

constexpr const auto& C = kRecurringColumns;
// Built once when the program starts. The column table is constexpr, so it is ready before these
// strings are made from it.
const std::string kSelectById = C.select(" WHERE id = ?1");
const std::string kSelectActive = C.select(" WHERE is_active = 1 ORDER BY next_occurrence");
// The id breaks ties between items due on the same day, so this listing has one fixed order.
const std::string kSelectEvery = C.select(" ORDER BY next_occurrence, id");
const std::string kInsert = C.insert();
const std::string kUpdate = C.update();

}  // namespace

// Works only on rows of a SELECT made by C.select, since the positions are those of the full
// column list. The optional readers mark the columns that may be NULL.
RecurringTransaction recurring_from_row(const Row& row) {
  RecurringTransaction r;
  r.id = row.text(C.at("id"));
  r.account_id = row.text(C.at("account_id"));
  r.transaction_type = row.enumeration<models::TransactionType>(C.at("transaction_type"));
  r.amount = row.amount(C.at("amount"));
  r.description = row.text(C.at("description"));
  r.category_id = row.optional_text(C.at("category_id"));
  r.payee = row.optional_text(C.at("payee"));
  r.frequency = row.enumeration<models::RecurrenceFrequency>(C.at("frequency"));
  r.start_date = row.date(C.at("start_date"));
  r.end_date = row.optional_date(C.at("end_date"));
  r.next_occurrence = row.date(C.at("next_occurrence"));
  r.day_of_month = row.optional_int32(C.at("day_of_month"));
  r.day_of_week = row.optional_int32(C.at("day_of_week"));
  r.auto_post = row.boolean(C.at("auto_post"));
  r.reminder_days = row.optional_int32(C.at("reminder_days"));
  r.is_active = row.boolean(C.at("is_active"));
  r.created_at = row.timestamp(C.at("created_at"));
  r.updated_at = row.timestamp(C.at("updated_at"));
  r.row_version = row.int64(C.at("row_version"));
  return r;
}

// Keeps the record's own created_at and updated_at, unlike update_recurring, which sets the time
// itself.
void create_recurring(Connection& connection, const RecurringTransaction& r) {
  require_text_limits(r);
  Statement st = connection.prepare(kInsert);
  st.bind(C.insert_param("id"), r.id)
      .bind(C.insert_param("account_id"), r.account_id)
      .bind(C.insert_param("transaction_type"), r.transaction_type)
      .bind(C.insert_param("amount"), r.amount)
      .bind(C.insert_param("description"), r.description)
      .bind(C.insert_param("category_id"), r.category_id)
      .bind(C.insert_param("payee"), r.payee)
      .bind(C.insert_param("frequency"), r.frequency)
      .bind(C.insert_param("start_date"), r.start_date)
      .bind(C.insert_param("end_date"), r.end_date)
      .bind(C.insert_param("next_occurrence"), r.next_occurrence)
      .bind(C.insert_param("day_of_month"), r.day_of_month)
      .bind(C.insert_param("day_of_week"), r.day_of_week)
      .bind(C.insert_param("auto_post"), r.auto_post)
      .bind(C.insert_param("reminder_days"), r.reminder_days)
      .bind(C.insert_param("is_active"), r.is_active)
      .bind(C.insert_param("created_at"), r.created_at)
      .bind(C.insert_param("updated_at"), r.updated_at);
  st.run();
}

// Rewrites every editable column from the record, so the caller passes a whole one. The record's
// updated_at is ignored in favour of the current time, and the caller's copy is left unchanged.
void update_recurring(Connection& connection, const RecurringTransaction& r) {
  require_text_limits(r);
  Statement st = connection.prepare(kUpdate);
  st.bind(C.update_param("account_id"), r.account_id)
      .bind(C.update_param("transaction_type"), r.transaction_type)
      .bind(C.update_param("amount"), r.amount)
      .bind(C.update_param("description"), r.description)
      .bind(C.update_param("category_id"), r.category_id)
      .bind(C.update_param("payee"), r.payee)
      .bind(C.update_param("frequency"), r.frequency)
      .bind(C.update_param("start_date"), r.start_date)
      .bind(C.update_param("end_date"), r.end_date)
      .bind(C.update_param("next_occurrence"), r.next_occurrence)
      .bind(C.update_param("day_of_month"), r.day_of_month)
      .bind(C.update_param("day_of_week"), r.day_of_week)
      .bind(C.update_param("auto_post"), r.auto_post)
      .bind(C.update_param("reminder_days"), r.reminder_days)
      .bind(C.update_param("is_active"), r.is_active)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), r.id);
  st.run();
}

std::vector<RecurringTransaction> get_every_recurring(Connection& connection) {
  return read_list(connection, kSelectEvery, no_parameters, recurring_from_row);
}

// Returns active items only; get_every_recurring includes the inactive ones.
std::vector<RecurringTransaction> get_all_recurring(Connection& connection) {
  return read_list(connection, kSelectActive, no_parameters, recurring_from_row);
}

RecurringTransaction get_recurring_by_id(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, recurring_from_row);
}

// Setting the flag again on an inactive item would still move updated_at, so cancel_recurring
// calls this only for an active one.
void deactivate_recurring(Connection& connection, std::string_view id) {
  Statement st = connection.prepare(
      "UPDATE recurring_transactions SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

// An active item gets a new record and is deactivated. An inactive one with a record gets that
// record back, and the new reason is dropped. An inactive one without a record gets a new record
// but no second deactivation.
models::CancelledSubscription cancel_recurring(Connection& connection, std::string_view id,
                                               std::optional<std::string> reason) {
  const RecurringTransaction item = get_recurring_by_id(connection, id);
  if (!item.is_active) {
    // Cancelling twice (a repeated click, a retried request) must not count
    // the same saving twice in the summary.
    if (auto earlier = find_cancelled_subscription(connection, item.id)) return *earlier;
  }
  models::CancelledSubscription record;
  // The record is derived before the savepoint opens, so an estimate that leaves the decimal range
  // fails before anything is written.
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
  // Reached only when both writes have succeeded, since an exception from either leaves the
  // function first.
  savepoint.release();
  return record;
}

}  // namespace vk::database::repository
