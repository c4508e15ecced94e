#include "services/transaction_inserter.h"

#include "database/repository/transactions_store.h"

namespace vk::services {

TransactionInserter::TransactionInserter(database::Connection& connection)
    : st_(connection.prepare(database::repository::kInsertTransactionSql)) {}

void TransactionInserter::insert(const models::Transaction& t) {
  database::repository::bind_transaction_insert(st_, t);
  // A failed run leaves the statement to be reset like a finished one.
  struct Reset {
    database::Statement& st;
    ~Reset() { st.reset(); }
  } reset{st_};
  st_.run();
}

}  // namespace vk::services
