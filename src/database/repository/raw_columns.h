// Column and argument access without copies, for the loops that touch
// every transaction (balances, the listing's sort keys). The readers accept
// exactly what the strict readers of sqlite.h accept (TEXT that is valid
// UTF-8), so a row is judged the same either way; they only skip the copy.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "database/database_error.h"
#include "database/row_reader.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/timestamp.h"

namespace vk::database::repository::raw {

inline bool valid_utf8(std::string_view s) {
  // Stored text is nearly always ASCII: test eight bytes at a time first.
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ULL) return base::is_valid_utf8(s.substr(i));
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return base::is_valid_utf8(s.substr(i));
  return true;
}

// The bytes of a column known to hold TEXT. The blob reader hands them over
// as stored, without the terminator that the text reader may have to add
// by copying.
inline std::string_view text_bytes(sqlite3_stmt* st, int index) {
  const auto* p = static_cast<const char*>(sqlite3_column_blob(st, index));
  return std::string_view(p != nullptr ? p : "",
                          static_cast<size_t>(sqlite3_column_bytes(st, index)));
}

// The column's text, or nullopt when it is not TEXT or not valid UTF-8. The
// view lives until the statement steps or is reset.
inline std::optional<std::string_view> text(sqlite3_stmt* st, int index) {
  if (sqlite3_column_type(st, index) != SQLITE_TEXT) return std::nullopt;
  const std::string_view t = text_bytes(st, index);
  if (!valid_utf8(t)) return std::nullopt;
  return t;
}

// The same for an argument of a function the store registers with SQLite.
inline std::optional<std::string_view> text(sqlite3_value* v) {
  if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
  const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
  std::string_view t(p != nullptr ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
  if (!valid_utf8(t)) return std::nullopt;
  return t;
}

// The reading interface of Row (row_reader.h) over the same current row,
// with the same strictness (a NULL or another storage class in a required
// column, or text that is not UTF-8, throws DatabaseError::Sqlite), but
// parsing amounts, dates and timestamps straight from the stored bytes.
class RawRow {
 public:
  explicit RawRow(sqlite3_stmt* st) : st_(st) {}

  bool is_null(int index) const { return sqlite3_column_type(st_, index) == SQLITE_NULL; }
  std::string_view view(int index) const {
    if (auto t = raw::text(st_, index)) return *t;
    fail(index, "TEXT");
  }
  std::string text(int index) const { return std::string(view(index)); }
  std::optional<std::string> optional_text(int index) const {
    // One look at the storage class: most optional columns are NULL.
    const int type = sqlite3_column_type(st_, index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) fail(index, "TEXT");
    const std::string_view t = text_bytes(st_, index);
    if (!valid_utf8(t)) fail(index, "UTF-8 TEXT");
    return std::string(t);
  }
  int64_t int64(int index) const {
    if (sqlite3_column_type(st_, index) != SQLITE_INTEGER) fail(index, "INTEGER");
    return sqlite3_column_int64(st_, index);
  }
  models::Decimal amount(int index) const { return parse_decimal(view(index)); }
  models::Date date(int index) const { return parse_date(view(index)); }
  models::Timestamp timestamp(int index) const { return parse_datetime(view(index)); }
  template <models::FinanceEnum E>
  E enumeration(int index) const {
    return models::from_str<E>(view(index));
  }

 private:
  [[noreturn]] static void fail(int index, const char* expected) {
    throw DatabaseError::sqlite("column " + std::to_string(index) + " does not hold " + expected);
  }
  sqlite3_stmt* st_;
};

}  // namespace vk::database::repository::raw
