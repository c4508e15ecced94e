/*
 * Counts the rows with a single query; a missing result row is an error, not a zero.
 */
#include "database/repository/transaction_count.h"

namespace vk::database::repository {

int32_t count_transactions(Connection& connection) {
  Statement st = connection.prepare("SELECT COUNT(*) FROM transactions");
  if (!st.step()) throw DatabaseError::sqlite("the count returned no row");
  return st.column_int32(0);
}

}  // namespace vk::database::repository
