// DatabaseError: the store's one error type. what() is the display text that
// reaches the user; kind() tells the variants apart (the command layer reports
// AlreadyOpen as "refused" and every other failure of opening as "failed").
//
//   Sqlite          "SQLite error: " + SQLite's (or the statement layer's) text
//   Io              "IO error: " + the system's error text
//   NotInitialized  "Database not initialized"
//   NotFound        "Record not found"
//   InvalidData     "Invalid data: " + message
//   AlreadyOpen     the fixed sentence telling the user another window has it
//   Message         the message alone
#pragma once

#include <string>

#include "base/error.h"

namespace vk::database {

class DatabaseError : public base::Error {
 public:
  enum class Kind { Sqlite, Io, NotInitialized, NotFound, InvalidData, AlreadyOpen, Message };

  static DatabaseError sqlite(const std::string& detail);
  static DatabaseError io(const std::string& detail);
  // The system's text for an errno value.
  static DatabaseError io_errno(int err);
  static DatabaseError not_initialized();
  static DatabaseError not_found();
  static DatabaseError invalid_data(const std::string& message);
  static DatabaseError already_open();
  static DatabaseError message(const std::string& message);

  Kind kind() const { return kind_; }
  // The carried text without the variant's prefix (empty for variants that
  // carry nothing).
  const std::string& detail() const { return detail_; }

 private:
  DatabaseError(Kind kind, const std::string& display, std::string detail);
  Kind kind_;
  std::string detail_;
};

}  // namespace vk::database
