// DatabaseError: the store's one error type. what() is the display text that
// reaches the user; kind() tells the variants apart (the command layer reports
// AlreadyOpen as "refused" and every other failure of opening as "failed").
//
//   Sqlite          "SQLite error: " + SQLite's (or the statement layer's) text
//   Io              "IO error: " + the system's error text
//   NotInitialized  "Database not initialized"
//   NotFound        "Record not found"
//   InvalidData     "Invalid data: " + message; a refused write (write_refused)
//                   is InvalidData too, and says so by refuses_write()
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
  // InvalidData that refuses a write the caller can mend (a text too long, an
  // amount too fine, a balance or a total that would leave the range), as
  // opposed to stored data found broken. Whoever reports it tells the two
  // apart by refuses_write(), never by the message, so that rewording a
  // message changes no reply's kind.
  static DatabaseError write_refused(const std::string& message);
  static DatabaseError already_open();
  static DatabaseError message(const std::string& message);

  Kind kind() const { return kind_; }
  bool refuses_write() const { return refuses_write_; }
  // The carried text without the variant's prefix (empty for variants that
  // carry nothing).
  const std::string& detail() const { return detail_; }

 private:
  DatabaseError(Kind kind, const std::string& display, std::string detail);
  Kind kind_;
  bool refuses_write_ = false;
  std::string detail_;
};

}  // namespace vk::database
