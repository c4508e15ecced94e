// Listing transactions by a TransactionFilter, newest first (date, then
// created_at, both descending).
//
// Every key of the filter that is present must hold:
//   start_date / end_date   inclusive bounds on the date (given to SQLite,
//                           which serves them from the date index);
//   account_ids             the account is one of the ids (exact text);
//   category_ids            the transaction has a category and it is one of
//                           the ids; uncategorised rows never match;
//   transaction_types       the type is one of those listed;
//   status                  the status is one of those listed;
//   min_amount / max_amount inclusive bounds on the amount as stored (by
//                           value, sign included);
//   search_text             the description, or else the payee, contains the
//                           text after both are lower-cased with the full
//                           Unicode mapping ("É" finds "é"); not trimmed, so
//                           an empty text matches everything.
// An empty list matches nothing. Split parents, split parts and both halves
// of a transfer are listed like any other row. Rows that cannot be read as a
// transaction are left out; a failure while stepping is DatabaseError::Sqlite
// (never a shortened list).
//
// The caller holds the connection lock (run inside Database::with_connection).
#pragma once

#include <vector>

#include "database/sqlite.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"

namespace vk::database::repository {

std::vector<models::Transaction> get_transactions(Connection& connection,
                                                  const models::TransactionFilter& filter);

}  // namespace vk::database::repository
