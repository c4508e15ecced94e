#include "services/transaction_inserter.h"

namespace vk::services {

TransactionInserter::TransactionInserter(database::Connection& connection)
    : st_(connection.prepare(
          "INSERT INTO transactions (id, account_id, transaction_type, amount, date, description, "
          "category_id, payee, notes, status, is_split, parent_transaction_id, recurring_id, "
          "transfer_account_id, transfer_pair_id, imported_id, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
          "?18)")) {}

void TransactionInserter::insert(const models::Transaction& t) {
  st_.bind(1, t.id)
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
  // A failed run leaves the statement to be reset like a finished one.
  struct Reset {
    database::Statement& st;
    ~Reset() { st.reset(); }
  } reset{st_};
  st_.run();
}

}  // namespace vk::services
