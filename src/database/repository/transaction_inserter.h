// TransactionInserter: many new transactions through one prepared INSERT,
// for the bulk writers (statement import, backup restore). Preparing the
// statement costs more than running it, so a bulk writer keeps one.
//
// insert() stores the record exactly as create_transaction does (the
// INSERT of kTransactionColumns, its own timestamps, row_version left to
// the column's default) and fails the same way: DatabaseError::Sqlite,
// nothing of that row stored. The caller holds the connection lock for the
// inserter's whole life and decides about the enclosing transaction.
#pragma once

#include "database/sqlite.h"
#include "models/transaction.h"

namespace vk::database::repository {

class TransactionInserter {
 public:
  explicit TransactionInserter(Connection& connection);
  void insert(const models::Transaction& transaction);

 private:
  Connection& connection_;
  Statement st_;
};

}  // namespace vk::database::repository
