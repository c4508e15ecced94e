// Single transactions in the transactions table: read by id, insert, rewrite
// the editable columns, the import-key lookup, and the delete of a
// transaction together with the other half of its transfer.
//
// The caller holds the connection lock (run these inside
// Database::with_connection). The store never writes row_version or the
// write stamps: a new row starts at version 1 and the table's trigger raises
// it on every UPDATE.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/transaction.h"

namespace vk::database::repository {

// The insert of one transaction row (the INSERT of kTransactionColumns);
// bind_transaction_insert binds a record to it. Batch writers prepare it
// once and reuse it for every row.
extern const std::string kInsertTransactionSql;
void bind_transaction_insert(Statement& st, const models::Transaction& t);

// Maps one row of the SELECT list of kTransactionColumns
// (record_columns.h). Lenient where stored text is
// unreadable (amount 0, today, now, type expense, status pending, NULL status
// cleared, is_split true only for the integer 1); throws DatabaseError::Sqlite
// when a required column is NULL or of another storage class, or an optional
// text column holds something other than text or NULL.
models::Transaction transaction_from_row(const Row& row);
// The same mapping on the raw reader that the listing uses.
namespace raw {
class RawRow;
class CapturedRow;
}  // namespace raw
models::Transaction transaction_from_raw_row(const raw::RawRow& row);
models::Transaction transaction_from_raw_row(const raw::CapturedRow& row);

// The transaction with this id. Every failure, a missing row included, is
// DatabaseError::NotFound.
models::Transaction get_transaction(Connection& connection, std::string_view id);

// Inserts the record as it is (its own timestamps; not its row version).
// DatabaseError::Sqlite on failure, e.g. a duplicate id or an id of another
// row (account, category, other account, split parent) that does not exist.
void create_transaction(Connection& connection, const models::Transaction& transaction);

// Rewrites account, type, amount, date, description, category, payee,
// notes, status and is_split of the row with the record's id, and sets
// updated_at to now. The links, the import key and created_at stay as
// stored. An id that names no row changes nothing. DatabaseError::Sqlite on
// failure.
void update_transaction(Connection& connection, const models::Transaction& transaction);

// True when a stored transaction carries this import key.
bool check_duplicate_transaction(Connection& connection, std::string_view imported_id);

// Whether one account already holds a transaction with an import key, for
// many keys through one prepared statement (the statement import's
// duplicate check). A key names a statement row, not a transaction: the
// same statement imported into another account is new there.
// DatabaseError::Sqlite when a look-up fails.
class AccountImportKeys {
 public:
  AccountImportKeys(Connection& connection, std::string_view account_id);
  bool contains(std::string_view imported_id) {
    st_.bind(1, imported_id);
    const bool found = st_.step();
    st_.reset();
    return found;
  }

 private:
  Statement st_;
};

// Deletes the transaction and every other row sharing its transfer_pair_id,
// inside the savepoint "delete_pair": either all of them go or none does.
// The pair id is read first; any failure of that read is thrown before
// anything is deleted (only a missing row or a NULL pair id means "no
// pair"). Split parts are not deleted with their parent, so deleting a parent
// whose parts exist fails with SQLite's foreign-key error and deletes
// nothing. An id that names no row succeeds and deletes nothing.
void delete_transaction_with_pair(Connection& connection, std::string_view id);

// The ids of the other rows that share this transfer pair id (the other
// half of a transfer), in no particular order. DatabaseError::Sqlite when
// the read fails.
std::vector<std::string> other_halves(Connection& connection, std::string_view pair_id,
                                      std::string_view id);

// Deletes every part whose parent_transaction_id is this id; the parent
// stays as it is. DatabaseError::Sqlite on failure (run it inside the
// caller's savepoint, which takes the deletions back with the rest).
void delete_split_parts(Connection& connection, std::string_view parent_id);

}  // namespace vk::database::repository
