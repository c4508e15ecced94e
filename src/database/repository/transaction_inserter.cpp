#include "database/repository/transaction_inserter.h"

#include "database/repository/text_limits.h"
#include "database/repository/totals_bound.h"
#include "database/repository/transactions_store.h"

namespace vk::database::repository {

TransactionInserter::TransactionInserter(Connection& connection)
    : connection_(connection), st_(connection.prepare(kInsertTransactionSql)) {}

void TransactionInserter::insert(const models::Transaction& t) {
  require_text_limits(t);
  bind_transaction_insert(st_, t);
  // A failed run leaves the statement to be reset like a finished one.
  struct Reset {
    Statement& st;
    ~Reset() { st.reset(); }
  } reset{st_};
  BoundWrite bound(connection_);
  st_.run();
  bound.raise(t.amount);
}

}  // namespace vk::database::repository
