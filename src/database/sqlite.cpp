/*
 * Opens SQLite handles, runs SQL on them and turns failing result codes into exceptions. A
 * Connection lends its handle to each Statement it prepares, which is then bound, stepped and read
 * column by column. Column readers apply to the row that the latest step() reported, and they
 * check index and storage class before fetching a value. Moving either class hands over its
 * pointer and leaves null behind, so each handle is released once.
 */
#include "database/sqlite.h"

#include <limits>
#include <mutex>
#include <utility>

#include "base/utf8.h"

namespace vk::database {
namespace {

// rc is compared in its extended form, which open_with switches on. Without a match the
// connection's message may describe another call, so the generic text for rc is used.
std::string error_text(sqlite3* db, int rc) {
  // The connection's message is the more telling one when it belongs to rc.
  if (db != nullptr && sqlite3_extended_errcode(db) == rc) return sqlite3_errmsg(db);
  return sqlite3_errstr(rc);
}

// Settings of the library as a whole, made before its first use (the
// process's memory is tuned by each program's main()). SQLite otherwise
// counts every allocation under one process-wide lock, and connections read
// on several threads at once then queue on it; nothing here asks for those
// counts.
void configure_library() {
  static std::once_flag once;
  // sqlite3_config is refused once the library is initialised, which opening a connection does.
  // call_once also makes other threads that are opening at the same moment wait until the setting
  // is in place.
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

sqlite3* open_with(const std::filesystem::path& path, int flags) {
  configure_library();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open normally still yields a handle, and the message belongs to it, so the text is
    // copied before the handle is closed. The handle is null when SQLite could not allocate one;
    // closing null does nothing.
    std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    throw DatabaseError::sqlite(text);
  }
  // Failures then carry the detailed code: a broken UNIQUE constraint gives 2067 (19 + 8 * 256)
  // instead of the bare 19 shared by all constraints.
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

}  // namespace

Connection Connection::open(const std::filesystem::path& path) {
  return Connection(open_with(
      path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX));
}

Connection Connection::open_read_only(const std::filesystem::path& path) {
  return Connection(open_with(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX));
}

std::string Connection::file_name() const {
  if (db_ == nullptr) return {};
  const char* name = sqlite3_db_filename(db_, "main");
  return name != nullptr ? name : "";
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), memos_(std::move(other.memos_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  // Without this test, self-assignment would close the very handle it is about to take over.
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    memos_ = std::move(other.memos_);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  // What the memos hold may include connections of their own to the same
  // file; they close first, so that this one closes last and tidies the
  // log as the last connection does.
  memos_.clear();
  if (db_ != nullptr) {
    // close_v2 defers the close until statements still open are finalised
    // rather than failing with SQLITE_BUSY.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// Both counters are needed: data_version moves only for commits by other connections, and the
// total only for this one's rows. If this connection updates 3 rows, the total goes from 10 to 13
// while data_version stays put. Stamps from different connections cannot be compared.
std::optional<Connection::ChangeStamp> Connection::change_stamp() {
  if (db_ == nullptr || sqlite3_get_autocommit(db_) == 0) return std::nullopt;
  Statement st = prepare("PRAGMA data_version");
  if (!st.step()) return std::nullopt;
  return ChangeStamp{sqlite3_total_changes64(db_), st.column_int64(0)};
}

// The first request for a name creates an empty slot. The reference stays valid while other names
// are added, as map nodes do not move, but close() ends it.
std::shared_ptr<void>& Connection::memo(std::string_view name) {
  auto it = memos_.find(name);
  if (it == memos_.end()) it = memos_.emplace(std::string(name), nullptr).first;
  return it->second;
}

// Execution stops at the first failing statement. Those before it keep their effect unless the
// script or the caller has a transaction open to roll back.
void Connection::execute_batch(std::string_view sql) {
  if (db_ == nullptr) throw DatabaseError::sqlite("the connection is closed");
  // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
  const std::string script(sql);
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message != nullptr ? message : sqlite3_errstr(rc);
    // SQLite allocated the message, so it is copied first and then released with SQLite's own
    // free.
    sqlite3_free(message);
    throw DatabaseError::sqlite(text);
  }
}

Statement Connection::prepare(std::string_view sql) { return Statement(*this, sql); }

int64_t Connection::changes() const { return db_ ? sqlite3_changes64(db_) : 0; }

std::string Connection::last_error() const {
  return db_ ? sqlite3_errmsg(db_) : "the connection is closed";
}

const char* storage_class_name(StorageClass c) {
  switch (c) {
    case StorageClass::Integer:
      return "INTEGER";
    case StorageClass::Real:
      return "REAL";
    case StorageClass::Text:
      return "TEXT";
    case StorageClass::Blob:
      return "BLOB";
    case StorageClass::Null:
      return "NULL";
  }
  return "?";
}

Statement::Statement(Connection& connection, std::string_view sql) : db_(connection.raw()) {
  if (db_ == nullptr) throw DatabaseError::sqlite("the connection is closed");
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
  if (rc != SQLITE_OK) throw DatabaseError::sqlite(error_text(db_, rc));
  // Empty text or a lone comment prepares without error but yields a null statement.
  if (stmt_ == nullptr) throw DatabaseError::sqlite("the statement text holds no statement");
  // One statement per Statement: a second one would be silently ignored.
  for (; tail != nullptr && tail < sql.data() + sql.size(); ++tail) {
    // tail points just past the first statement. For "SELECT 1; SELECT 2" the loop skips the space
    // and throws at the S; "SELECT 1; ;" passes. A comment after the semicolon is refused too.
    const char ch = *tail;
    if (ch != ' ' && ch != '\n' && ch != '\t' && ch != '\r' && ch != ';') {
      // The destructor does not run when a constructor throws, so the statement is finalised by
      // hand.
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
      throw DatabaseError::sqlite("more than one statement in one prepared statement");
    }
  }
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    // Releases the statement held so far; finalising null is harmless, so a moved-from target
    // needs no test.
    sqlite3_finalize(stmt_);
    db_ = other.db_;
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check_bind(int rc, int index) {
  if (rc == SQLITE_RANGE)
    throw DatabaseError::sqlite("parameter ?" + std::to_string(index) + " is not in the statement");
  if (rc != SQLITE_OK) throw DatabaseError::sqlite(error_text(db_, rc));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call. The overloads below rely on this,
// as they bind temporary strings that are gone once bind returns.
Statement& Statement::bind(int index, std::string_view text) {
  check_bind(
      sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
      index);
  return *this;
}

Statement& Statement::bind(int index, bool value) { return bind_int64(index, value ? 1 : 0); }

Statement& Statement::bind_int64(int index, int64_t value) {
  check_bind(sqlite3_bind_int64(stmt_, index, value), index);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  check_bind(sqlite3_bind_double(stmt_, index, value), index);
  return *this;
}

// Bound as text, so the amount never passes through a double and keeps its exact digits.
Statement& Statement::bind(int index, const models::Decimal& amount) {
  return bind(index, amount.to_string());
}

Statement& Statement::bind(int index, const models::Date& date) {
  return bind(index, date.to_string());
}

Statement& Statement::bind(int index, const models::Timestamp& timestamp) {
  return bind(index, timestamp.to_stored_string());
}

Statement& Statement::bind_null(int index) {
  check_bind(sqlite3_bind_null(stmt_, index), index);
  return *this;
}

// After false, a further step() would start the statement over, so callers must stop there.
bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // With sqlite3_prepare_v2 the step's own code carries the failure.
  throw DatabaseError::sqlite(error_text(db_, rc));
}

void Statement::run() {
  while (step()) {
  }
}

// The result is ignored because sqlite3_reset only repeats the failure of the last step, which
// step() has already thrown.
void Statement::reset() { sqlite3_reset(stmt_); }

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

StorageClass Statement::column_class(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      return StorageClass::Integer;
    case SQLITE_FLOAT:
      return StorageClass::Real;
    case SQLITE_TEXT:
      return StorageClass::Text;
    case SQLITE_BLOB:
      return StorageClass::Blob;
    default:
      return StorageClass::Null;
  }
}

void Statement::fail_column(int index, const char* expected) const {
  // Readers call this for both faults, so the index is tested again first: the class and name of a
  // column that does not exist cannot be described.
  if (index < 0 || index >= column_count())
    throw DatabaseError::sqlite("column index " + std::to_string(index) + " is out of range");
  throw DatabaseError::sqlite("column " + std::to_string(index) + " (" + column_name(index) +
                              ") holds " + storage_class_name(column_class(index)) + " where " +
                              expected + " is expected");
}

std::string Statement::column_text(int index) const {
  // The class is checked before the value is fetched, since SQLite may convert the value in place
  // and its reported type is then no longer reliable.
  if (index < 0 || index >= column_count() || column_class(index) != StorageClass::Text)
    fail_column(index, "TEXT");
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  // Asked for after the text, so that it counts the bytes of the UTF-8 form. Passing the size also
  // keeps any NUL bytes inside the value.
  const int size = sqlite3_column_bytes(stmt_, index);
  std::string text(data != nullptr ? data : "", static_cast<size_t>(size));
  if (!base::is_valid_utf8(text))
    throw DatabaseError::sqlite("column " + std::to_string(index) + " (" + column_name(index) +
                                ") holds text that is not valid UTF-8");
  return text;
}

int64_t Statement::column_int64(int index) const {
  if (index < 0 || index >= column_count() || column_class(index) != StorageClass::Integer)
    fail_column(index, "INTEGER");
  return sqlite3_column_int64(stmt_, index);
}

int32_t Statement::column_int32(int index) const {
  const int64_t v = column_int64(index);
  // The value is compared while still 64 bits wide: 2147483647 passes and 2147483648 throws, where
  // a cast made first would have wrapped it to a negative number.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw DatabaseError::sqlite("column " + std::to_string(index) + " (" + column_name(index) +
                                ") holds " + std::to_string(v) +
                                ", which does not fit in a 32-bit integer");
  return static_cast<int32_t>(v);
}

}  // namespace vk::database
