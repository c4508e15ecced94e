// Savepoint: a named SQLite savepoint that makes several statements one unit.
//
// The constructor runs "SAVEPOINT <name>" (its failure throws
// DatabaseError::Sqlite and nothing has changed). release() runs "RELEASE
// <name>"; when that fails, everything since the savepoint is rolled back
// and the error is thrown. A savepoint that is destroyed without release()
// (an exception on the way) rolls back to its start and is released,
// ignoring errors. Either way the connection is left outside the savepoint:
// if it was the outermost one and SQLite still holds its transaction open,
// that transaction is rolled back too, so later writes commit as usual.
//
// The name is a fixed identifier written in the program, never outside text.
#pragma once

#include <string>

#include "database/sqlite.h"

namespace vk::database::repository {

// Whether SQLite holds a transaction open on the connection. After some
// failures (a full disk, I/O, memory) SQLite abandons the whole transaction
// on its own; a writer that went on would then commit each statement alone.
inline bool transaction_open(Connection& connection) {
  return sqlite3_get_autocommit(connection.raw()) == 0;
}

class Savepoint {
 public:
  Savepoint(Connection& connection, const char* name);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();

  void release();
  // Rolls back to the start and releases now, ignoring errors, when neither
  // has happened yet (what the destructor does).
  void roll_back() noexcept {
    if (open_) abandon();
  }

 private:
  void abandon() noexcept;

  Connection& connection_;
  std::string name_;
  bool outermost_;
  bool open_ = true;
};

}  // namespace vk::database::repository
