#include "database/repository/savepoint.h"

#include <sqlite3.h>

#include "database/repository/totals_bound.h"

namespace vk::database::repository {

Savepoint::Savepoint(Connection& connection, const char* name)
    : connection_(connection),
      name_(name),
      outermost_(sqlite3_get_autocommit(connection.raw()) != 0) {
  connection_.execute_batch("SAVEPOINT " + name_);
}

Savepoint::~Savepoint() {
  if (open_) abandon();
}

void Savepoint::release() {
  try {
    connection_.execute_batch("RELEASE SAVEPOINT " + name_);
    open_ = false;
  } catch (const DatabaseError&) {
    abandon();
    throw;
  }
}

void Savepoint::abandon() noexcept {
  open_ = false;
  // A bound read or raised inside the unit may not hold for what it was
  // before.
  drop_totals_bound(connection_);
  try {
    connection_.execute_batch("ROLLBACK TO SAVEPOINT " + name_);
  } catch (...) {
  }
  try {
    connection_.execute_batch("RELEASE SAVEPOINT " + name_);
  } catch (...) {
  }
  // A release that cannot commit leaves the transaction open; nothing of the
  // unit is kept, so ending it is safe and frees the connection for others.
  if (outermost_ && sqlite3_get_autocommit(connection_.raw()) == 0) {
    try {
      connection_.execute_batch("ROLLBACK");
    } catch (...) {
    }
  }
}

}  // namespace vk::database::repository
