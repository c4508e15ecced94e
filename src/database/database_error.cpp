/*
 * Each failure is built by a named factory that pairs a kind with the sentence handed to
 * base::Error and keeps the bare text beside it. The constructor is private, so a new error starts
 * in one of these factories, and a change of wording stays in one place.
 */
#include "database/database_error.h"

#include <cstring>
#include <utility>

namespace vk::database {

DatabaseError::DatabaseError(Kind kind, const std::string& display, std::string detail)
    : base::Error(display), kind_(kind), detail_(std::move(detail)) {}

DatabaseError DatabaseError::sqlite(const std::string& detail) {
  return DatabaseError(Kind::Sqlite, "SQLite error: " + detail, detail);
}

DatabaseError DatabaseError::io(const std::string& detail) {
  return DatabaseError(Kind::Io, "IO error: " + detail, detail);
}

DatabaseError DatabaseError::io_errno(int err) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  // The text is copied into a std::string for this call, so nothing refers to buf once the
  // function returns.
  return io(text);
}

DatabaseError DatabaseError::not_initialized() {
  return DatabaseError(Kind::NotInitialized, "Database not initialized", {});
}

DatabaseError DatabaseError::not_found() {
  return DatabaseError(Kind::NotFound, "Record not found", {});
}

DatabaseError DatabaseError::invalid_data(const std::string& message) {
  return DatabaseError(Kind::InvalidData, "Invalid data: " + message, message);
}

DatabaseError DatabaseError::write_refused(const std::string& message) {
  // Built as ordinary invalid data first, so kind and prefix match; only the flag, false by
  // default, differs.
  DatabaseError refused = invalid_data(message);
  refused.refuses_write_ = true;
  return refused;
}

DatabaseError DatabaseError::already_open() {
  return DatabaseError(Kind::AlreadyOpen,
                       "vornKettle is already open in another window on this computer. Switch to "
                       "that window, or close it before opening vornKettle again.",
                       {});
}

DatabaseError DatabaseError::message(const std::string& message) {
  return DatabaseError(Kind::Message, message, message);
}

}  // namespace vk::database
