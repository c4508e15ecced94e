/*
 * Reads and writes rows of the transactions table through one column table, which supplies the
 * SELECT, INSERT and UPDATE text and also the column positions and parameter numbers, looked up by
 * name. Reads of whole records end in map_transaction, whichever kind of row they start from.
 * Inserts and updates check text lengths, prepare, bind, then run under a BoundWrite that is told
 * the amount afterwards; deletes use the same guard but close it with done. Nothing here takes the
 * connection lock.
 */
#include "database/repository/transactions_store.h"

#include <optional>
#include <string>

#include "database/repository/raw_columns.h"
#include "database/repository/record_columns.h"
#include "database/repository/savepoint.h"
#include "database/repository/text_limits.h"
#include "database/repository/totals_bound.h"
#include "models/transaction_field_names.h"

namespace vk::database::repository {
namespace {

using models::Transaction;
using models::TransactionStatus;
using models::TransactionType;

constexpr const auto& C = kTransactionColumns;

// The columns are the record's fields, in the same order: a field added to
// the record and not to its table (or the other way) fails the build.
constexpr bool columns_are_the_fields() {
  // The sizes are compared first because the loop indexes both lists with one counter. Order
  // counts as well as content: the same names with payee and notes swapped still fail the build.
  if (C.columns.size() != models::kTransactionFieldNames.size()) return false;
  for (size_t i = 0; i < C.columns.size(); ++i)
    if (C.columns[i].name != models::kTransactionFieldNames[i]) return false;
  return true;
}
static_assert(columns_are_the_fields(), "the transaction columns differ from its fields");
// Both texts are built once, during static initialisation, and reused by every call. The id is ?1
// here, while the update's key has its own number from update_key_param.
const std::string kSelectById = C.select(" WHERE id = ?1");
const std::string kUpdate = C.update();

// One mapping for both ways of reading a row (Row, and RawRow for the
// listing); R provides Row's readers.
template <class R>
models::Timestamp timestamp_or_now(const R& row, int index) {
  // May be NULL (read as now), but nothing else than text.
  if (row.is_null(index)) return models::Timestamp::now();
  // Stored text that cannot be read as a time does not fail here, but a value of another storage
  // class throws and so fails the whole row.
  return row.timestamp(index);
}

// Positions come from C.at by name, so a row must have been produced by the SELECT list of the
// same column table. Apart from is_split, an exception from any reader passes straight to the
// caller and no partial record is returned.
template <class R>
Transaction map_transaction(const R& row) {
  Transaction t;
  t.id = row.text(C.at("id"));
  t.account_id = row.text(C.at("account_id"));
  t.transaction_type = row.template enumeration<TransactionType>(C.at("transaction_type"));
  t.amount = row.amount(C.at("amount"));
  t.date = row.date(C.at("date"));
  t.description = row.text(C.at("description"));
  t.category_id = row.optional_text(C.at("category_id"));
  t.payee = row.optional_text(C.at("payee"));
  t.notes = row.optional_text(C.at("notes"));
  // NULL and unreadable text part ways here: NULL becomes Cleared, while text that names no status
  // becomes pending inside the reader. The null test has to come first, as the enumeration reader
  // treats its column as required.
  t.status = row.is_null(C.at("status"))
                 ? TransactionStatus::Cleared
                 : row.template enumeration<TransactionStatus>(C.at("status"));
  // is_split never fails the row: anything but the integer 1 is false.
  if (!row.is_null(C.at("is_split"))) {
    try {
      // An integer 2 gives false through the comparison; a text value gives false through the
      // catch, since int64 throws for it.
      t.is_split = row.int64(C.at("is_split")) == 1;
    } catch (const DatabaseError&) {
      t.is_split = false;
    }
  }
  t.parent_transaction_id = row.optional_text(C.at("parent_transaction_id"));
  t.recurring_id = row.optional_text(C.at("recurring_id"));
  t.transfer_account_id = row.optional_text(C.at("transfer_account_id"));
  t.transfer_pair_id = row.optional_text(C.at("transfer_pair_id"));
  t.imported_id = row.optional_text(C.at("imported_id"));
  t.created_at = timestamp_or_now(row, C.at("created_at"));
  t.updated_at = timestamp_or_now(row, C.at("updated_at"));
  // The version is only ever read: neither the insert nor the update below binds it, so changing
  // it in a record has no effect on the stored row.
  t.row_version = row.int64(C.at("row_version"));
  return t;
}

}  // namespace

// Defined outside the unnamed namespace because batch writers elsewhere prepare it. It is filled
// during static initialisation, so another file's static initialiser must not rely on it.
const std::string kInsertTransactionSql = C.insert();

Transaction transaction_from_row(const Row& row) { return map_transaction(row); }

Transaction transaction_from_raw_row(const raw::RawRow& row) { return map_transaction(row); }

Transaction transaction_from_raw_row(const raw::CapturedRow& row) { return map_transaction(row); }

Transaction get_transaction(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, transaction_from_row);
}

// Parameters are found by name, so the order of these calls is free. Optional fields are bound
// even when empty: SQLite keeps bindings across a reset, and a reused statement would otherwise
// give one row the payee or category of the row before it.
void bind_transaction_insert(Statement& st, const Transaction& t) {
  st.bind(C.insert_param("id"), t.id)
      .bind(C.insert_param("account_id"), t.account_id)
      .bind(C.insert_param("transaction_type"), t.transaction_type)
      .bind(C.insert_param("amount"), t.amount)
      .bind(C.insert_param("date"), t.date)
      .bind(C.insert_param("description"), t.description)
      .bind(C.insert_param("category_id"), t.category_id)
      .bind(C.insert_param("payee"), t.payee)
      .bind(C.insert_param("notes"), t.notes)
      .bind(C.insert_param("status"), t.status)
      .bind(C.insert_param("is_split"), t.is_split)
      .bind(C.insert_param("parent_transaction_id"), t.parent_transaction_id)
      .bind(C.insert_param("recurring_id"), t.recurring_id)
      .bind(C.insert_param("transfer_account_id"), t.transfer_account_id)
      .bind(C.insert_param("transfer_pair_id"), t.transfer_pair_id)
      .bind(C.insert_param("imported_id"), t.imported_id)
      .bind(C.insert_param("created_at"), t.created_at)
      .bind(C.insert_param("updated_at"), t.updated_at);
}

void create_transaction(Connection& connection, const Transaction& t) {
  require_text_limits(t);
  Statement st = connection.prepare(kInsertTransactionSql);
  bind_transaction_insert(st, t);
  // The guard is constructed before the row is written and receives the amount after it. If run
  // throws, raise is never reached.
  BoundWrite bound(connection);
  st.run();
  bound.raise(t.amount);
}

// The record is const and its updated_at is ignored, so after this call the caller's copy still
// holds the old stamp and row version; read the row again to get the stored ones.
void update_transaction(Connection& connection, const Transaction& t) {
  require_text_limits(t);
  Statement st = connection.prepare(kUpdate);
  st.bind(C.update_param("account_id"), t.account_id)
      .bind(C.update_param("transaction_type"), t.transaction_type)
      .bind(C.update_param("amount"), t.amount)
      .bind(C.update_param("date"), t.date)
      .bind(C.update_param("description"), t.description)
      .bind(C.update_param("category_id"), t.category_id)
      .bind(C.update_param("payee"), t.payee)
      .bind(C.update_param("notes"), t.notes)
      .bind(C.update_param("status"), t.status)
      .bind(C.update_param("is_split"), t.is_split)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), t.id);
  BoundWrite bound(connection);
  st.run();
  bound.raise(t.amount);
}

// Looks across all accounts, unlike AccountImportKeys: a key held once in each of two accounts
// counts 2 and answers true.
bool check_duplicate_transaction(Connection& connection, std::string_view imported_id) {
  Statement st = connection.prepare("SELECT COUNT(*) FROM transactions WHERE imported_id = ?1");
  st.bind(1, imported_id);
  // COUNT(*) yields one row even when nothing matches (the value is then 0), so a missing row is
  // treated as an error and not as "no duplicate".
  if (!st.step()) throw DatabaseError::sqlite("the count returned no row");
  return st.column_int32(0) > 0;
}

AccountImportKeys::AccountImportKeys(Connection& connection, std::string_view account_id)
    // "+account_id" keeps SQLite on the identity index: by the account's
    // own index every lookup would walk all of the account's rows.
    : st_(connection.prepare(
          "SELECT 1 FROM transactions WHERE imported_id = ?1 AND +account_id = ?2 LIMIT 1")) {
  // Bound once for the object's whole life. contains rebinds only ?1 and then resets, which leaves
  // this binding in place.
  st_.bind(2, account_id);
}

void delete_transaction_with_pair(Connection& connection, std::string_view id) {
  // A failed read must not pass for "no pair": the other half would stay
  // behind and keep moving its account's balance.
  std::optional<std::string> pair_id;
  {
    Statement st = connection.prepare("SELECT transfer_pair_id FROM transactions WHERE id = ?1");
    st.bind(1, id);
    // Copied into a string of its own because it is needed after both this statement and the row
    // it came from are gone.
    if (st.step() && !st.column_is_null(0)) pair_id = st.column_text(0);
  }

  // Opened before the first delete so that it covers both. With A and B sharing a pair id,
  // deleting A removes A first and B second; if B cannot be deleted, A comes back.
  Savepoint savepoint(connection, "delete_pair");
  BoundWrite bound(connection);  // a row taken away lowers no total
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
  // The order matters: should done throw, release is not reached and the deletions are not kept.
  bound.done();
  savepoint.release();
}

// The caller's own row is left out by id: for A and B sharing a pair, asking with A gives only B.
// A pair id that no other row carries gives an empty list.
std::vector<std::string> other_halves(Connection& connection, std::string_view pair_id,
                                      std::string_view id) {
  Statement st =
      connection.prepare("SELECT id FROM transactions WHERE transfer_pair_id = ?1 AND id != ?2");
  st.bind(1, pair_id).bind(2, id);
  std::vector<std::string> ids;
  while (st.step()) ids.push_back(st.column_text(0));
  return ids;
}

// Has to run before delete_transaction_with_pair when a split parent is to go too, since the
// parent cannot be deleted while parts refer to it. A parent without parts is no error.
void delete_split_parts(Connection& connection, std::string_view parent_id) {
  BoundWrite bound(connection);  // a row taken away lowers no total
  Statement st = connection.prepare("DELETE FROM transactions WHERE parent_transaction_id = ?1");
  st.bind(1, parent_id);
  st.run();
  bound.done();
}

}  // namespace vk::database::repository
