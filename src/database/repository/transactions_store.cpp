#include "database/repository/transactions_store.h"

#include <optional>
#include <string>

#include "database/repository/raw_columns.h"
#include "database/repository/savepoint.h"

namespace vk::database::repository {
namespace {

using models::Transaction;
using models::TransactionStatus;
using models::TransactionType;

const std::string kSelectById =
    "SELECT " + std::string(kTransactionColumns) + " FROM transactions WHERE id = ?1";

// One mapping for both ways of reading a row (Row, and RawRow for the
// listing); R provides Row's readers.
template <class R>
models::Timestamp timestamp_or_now(const R& row, int index) {
  // May be NULL (read as now), but nothing else than text.
  if (row.is_null(index)) return models::Timestamp::now();
  return row.timestamp(index);
}

template <class R>
Transaction map_transaction(const R& row) {
  Transaction t;
  t.id = row.text(0);
  t.account_id = row.text(1);
  t.transaction_type = row.template enumeration<TransactionType>(2);
  t.amount = row.amount(3);
  t.date = row.date(4);
  t.description = row.text(5);
  t.category_id = row.optional_text(6);
  t.payee = row.optional_text(7);
  t.notes = row.optional_text(8);
  t.status = row.is_null(9) ? TransactionStatus::Cleared
                            : row.template enumeration<TransactionStatus>(9);
  // is_split never fails the row: anything but the integer 1 is false.
  if (!row.is_null(10)) {
    try {
      t.is_split = row.int64(10) == 1;
    } catch (const DatabaseError&) {
      t.is_split = false;
    }
  }
  t.parent_transaction_id = row.optional_text(11);
  t.recurring_id = row.optional_text(12);
  t.transfer_account_id = row.optional_text(13);
  t.transfer_pair_id = row.optional_text(14);
  t.imported_id = row.optional_text(15);
  t.created_at = timestamp_or_now(row, 16);
  t.updated_at = timestamp_or_now(row, 17);
  t.row_version = row.int64(18);
  return t;
}

}  // namespace

Transaction transaction_from_row(const Row& row) { return map_transaction(row); }

Transaction transaction_from_raw_row(const raw::RawRow& row) { return map_transaction(row); }

Transaction get_transaction(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, transaction_from_row);
}

void bind_transaction_insert(Statement& st, const Transaction& t) {
  st.bind(1, t.id)
      .bind(2, t.account_id)
      .bind(3, t.transaction_type)
      .bind(4, t.amount)
      .bind(5, t.date)
      .bind(6, t.description)
      .bind(7, t.category_id)
      .bind(8, t.payee)
      .bind(9, t.notes)
      .bind(10, t.status)
      .bind(11, t.is_split)
      .bind(12, t.parent_transaction_id)
      .bind(13, t.recurring_id)
      .bind(14, t.transfer_account_id)
      .bind(15, t.transfer_pair_id)
      .bind(16, t.imported_id)
      .bind(17, t.created_at)
      .bind(18, t.updated_at);
}

void create_transaction(Connection& connection, const Transaction& t) {
  Statement st = connection.prepare(kInsertTransactionSql);
  bind_transaction_insert(st, t);
  st.run();
}

void update_transaction(Connection& connection, const Transaction& t) {
  Statement st = connection.prepare(
      "UPDATE transactions SET account_id = ?1, transaction_type = ?2, amount = ?3, date = ?4, "
      "description = ?5, category_id = ?6, payee = ?7, notes = ?8, status = ?9, is_split = ?10, "
      "updated_at = ?11 WHERE id = ?12");
  st.bind(1, t.account_id)
      .bind(2, t.transaction_type)
      .bind(3, t.amount)
      .bind(4, t.date)
      .bind(5, t.description)
      .bind(6, t.category_id)
      .bind(7, t.payee)
      .bind(8, t.notes)
      .bind(9, t.status)
      .bind(10, t.is_split)
      .bind(11, models::Timestamp::now())
      .bind(12, t.id);
  st.run();
}

bool check_duplicate_transaction(Connection& connection, std::string_view imported_id) {
  Statement st = connection.prepare("SELECT COUNT(*) FROM transactions WHERE imported_id = ?1");
  st.bind(1, imported_id);
  if (!st.step()) throw DatabaseError::sqlite("the count returned no row");
  return st.column_int32(0) > 0;
}

void delete_transaction_with_pair(Connection& connection, std::string_view id) {
  // A failed read must not pass for "no pair": the other half would stay
  // behind and keep moving its account's balance.
  std::optional<std::string> pair_id;
  {
    Statement st = connection.prepare("SELECT transfer_pair_id FROM transactions WHERE id = ?1");
    st.bind(1, id);
    if (st.step() && !st.column_is_null(0)) pair_id = st.column_text(0);
  }

  Savepoint savepoint(connection, "delete_pair");
  {
    Statement st = connection.prepare("DELETE FROM transactions WHERE id = ?1");
    st.bind(1, id);
    st.run();
  }
  if (pair_id) {
    Statement st =
        connection.prepare("DELETE FROM transactions WHERE transfer_pair_id = ?1 AND id != ?2");
    st.bind(1, *pair_id).bind(2, id);
    st.run();
  }
  savepoint.release();
}

}  // namespace vk::database::repository
