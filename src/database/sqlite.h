// A thin RAII layer over the SQLite C API: one Connection owns one sqlite3
// handle, one Statement owns one prepared statement. Values go into SQL only
// as bound parameters (?1 .. ?N), never by splicing text.
//
// Every failure of SQLite or of this layer (opening, preparing, binding,
// stepping, reading a column of the wrong storage class) throws
// DatabaseError::Sqlite with the failure's own text.
//
// Neither class locks anything: a Connection is used by one thread at a time,
// which Database::with_connection guarantees for the program's connection.
#pragma once

#include <sqlite3.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/database_error.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/timestamp.h"

namespace vk::database {

class Statement;

class Connection {
 public:
  // Opens read-write, creating the file when missing, with URI names allowed
  // and without SQLite's own mutex; sets a busy timeout of 5000 ms and
  // extended result codes. Pass an absolute path: a name beginning with
  // "file:" would be read as a URI.
  static Connection open(const std::filesystem::path& path);
  // Opens an existing file for reading only (no URI names, no mutex), with
  // the same busy timeout and result codes.
  static Connection open_read_only(const std::filesystem::path& path);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs a script of statements one after another; rows they return are
  // ignored. Only for fixed SQL written in the program.
  void execute_batch(std::string_view sql);
  Statement prepare(std::string_view sql);

  // Rows changed by the last INSERT, UPDATE or DELETE.
  int64_t changes() const;
  // SQLite's text for the last failure on this connection.
  std::string last_error() const;
  sqlite3* raw() const { return db_; }
  bool is_open() const { return db_ != nullptr; }
  // The file behind the main database; empty for an in-memory or temporary
  // one.
  std::string file_name() const;
  // Closes now; later use fails. Also done by the destructor.
  void close() noexcept;

  // What the database looked like, as far as this connection can tell:
  // equal stamps mean nothing was written in between, by this connection
  // (rows changed, committed or not) or by any other (commits). None while
  // a transaction is open, since a rollback would undo what a figure read
  // inside it had seen.
  struct ChangeStamp {
    int64_t own_changes = 0;
    int64_t data_version = 0;
    bool operator==(const ChangeStamp&) const = default;
  };
  std::optional<ChangeStamp> change_stamp();

  // Slots for figures the store derives from whole tables and keeps, with
  // the change stamp they were read at, between reads. They go with the
  // connection.
  std::shared_ptr<void>& memo(std::string_view name);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
  std::map<std::string, std::shared_ptr<void>, std::less<>> memos_;
};

// SQLite's storage classes.
enum class StorageClass { Integer, Real, Text, Blob, Null };
const char* storage_class_name(StorageClass c);

class Statement {
 public:
  // sql holds exactly one statement; a second one in the same text is refused
  // (SQLite would silently ignore it).
  Statement(Connection& connection, std::string_view sql);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Binding, index from 1, each kind in its stored form: texts and ids as
  // they are, amounts as their decimal text with their scale, dates as
  // "%Y-%m-%d", timestamps in the stored form ending in +00:00, booleans as
  // 1 or 0, enumerations as the member's text, absent optionals as NULL.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) {
    return bind(index, std::string_view(text));
  }
  Statement& bind(int index, bool value);
  template <std::integral I>
  requires(!std::same_as<I, bool>) Statement& bind(int index, I value) {
    return bind_int64(index, static_cast<int64_t>(value));
  }
  Statement& bind(int index, double value);
  Statement& bind(int index, const models::Decimal& amount);
  Statement& bind(int index, const models::Date& date);
  Statement& bind(int index, const models::Timestamp& timestamp);
  template <models::FinanceEnum E>
  Statement& bind(int index, E value) {
    return bind(index, models::to_str(value));
  }
  template <class T>
  Statement& bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind_null(index);
  }
  Statement& bind_null(int index);
  Statement& bind_int64(int index, int64_t value);

  // Advances to the next row: true when a row is ready, false when the
  // statement has finished.
  bool step();
  // Steps until the statement finishes (for statements that return no rows,
  // or whose rows are not wanted).
  void run();
  // Makes the statement ready to run again; bindings stay.
  void reset();

  // Columns, index from 0, of the current row.
  int column_count() const;
  std::string column_name(int index) const;
  StorageClass column_class(int index) const;
  bool column_is_null(int index) const { return column_class(index) == StorageClass::Null; }
  // Strict readers: the value must have the storage class asked for (SQLite
  // would otherwise convert silently), else DatabaseError::Sqlite. Text must
  // also be valid UTF-8, since it ends up in JSON.
  std::string column_text(int index) const;
  int64_t column_int64(int index) const;
  // An INTEGER that fits in 32 bits.
  int32_t column_int32(int index) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  [[noreturn]] void fail_column(int index, const char* expected) const;
  void check_bind(int rc, int index);
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace vk::database
