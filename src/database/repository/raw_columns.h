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
#include <vector>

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

// The reading interface of Row (row_reader.h), with the same strictness (a
// NULL or another storage class in a required column, or text that is not
// UTF-8, throws DatabaseError::Sqlite), but parsing amounts, dates and
// timestamps straight from the stored bytes. Written once over what a row
// gives: `Row` provides type(index) (the storage class), bytes(index) (a
// TEXT's stored bytes) and integer(index) (an INTEGER's value).
template <class Row>
class StoredReaders {
 public:
  bool is_null(int index) const { return row().type(index) == SQLITE_NULL; }
  // The column's text, or nullopt when it is not TEXT or not valid UTF-8.
  std::optional<std::string_view> stored_text(int index) const {
    if (row().type(index) != SQLITE_TEXT) return std::nullopt;
    const std::string_view t = row().bytes(index);
    if (!valid_utf8(t)) return std::nullopt;
    return t;
  }
  std::string_view view(int index) const {
    if (auto t = stored_text(index)) return *t;
    fail(index, "TEXT");
  }
  std::string text(int index) const { return std::string(view(index)); }
  std::optional<std::string> optional_text(int index) const {
    // One look at the storage class: most optional columns are NULL.
    const int type = row().type(index);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type != SQLITE_TEXT) fail(index, "TEXT");
    const std::string_view t = row().bytes(index);
    if (!valid_utf8(t)) fail(index, "UTF-8 TEXT");
    return std::string(t);
  }
  int64_t int64(int index) const {
    if (row().type(index) != SQLITE_INTEGER) fail(index, "INTEGER");
    return row().integer(index);
  }
  models::Decimal amount(int index) const { return parse_decimal(view(index)); }
  models::Date date(int index) const { return parse_date(view(index)); }
  models::Timestamp timestamp(int index) const { return parse_datetime(view(index)); }
  template <models::FinanceEnum E>
  E enumeration(int index) const {
    return models::from_str<E>(view(index));
  }

 private:
  const Row& row() const { return static_cast<const Row&>(*this); }
  [[noreturn]] static void fail(int index, const char* expected) {
    throw DatabaseError::sqlite("column " + std::to_string(index) + " does not hold " + expected);
  }
};

// The readers over a statement's current row.
class RawRow : public StoredReaders<RawRow> {
 public:
  explicit RawRow(sqlite3_stmt* st) : st_(st) {}

  int type(int index) const { return sqlite3_column_type(st_, index); }
  std::string_view bytes(int index) const { return text_bytes(st_, index); }
  int64_t integer(int index) const { return sqlite3_column_int64(st_, index); }

 private:
  sqlite3_stmt* st_;
};

// Rows copied out of a statement as it steps, so that they can be mapped on
// other threads while it steps on (the long listing): each column's storage
// class, its integer, or its stored bytes. A FLOAT or BLOB keeps only its
// class, which is all the mapping asks of a column it refuses.
class CapturedRows {
 public:
  CapturedRows(int columns, size_t rows, size_t bytes) : columns_(columns) {
    cells_.reserve(rows * static_cast<size_t>(columns));
    bytes_.reserve(bytes);
  }

  void add(sqlite3_stmt* st) {
    for (int i = 0; i < columns_; ++i) {
      Cell c{static_cast<uint32_t>(bytes_.size()), 0, sqlite3_column_type(st, i)};
      if (c.type == SQLITE_TEXT) {
        const std::string_view t = text_bytes(st, i);
        c.len = static_cast<uint32_t>(t.size());
        bytes_.append(t);
      } else if (c.type == SQLITE_INTEGER) {
        const int64_t v = sqlite3_column_int64(st, i);
        c.len = sizeof v;
        bytes_.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
      cells_.push_back(c);
    }
    ++rows_;
  }

  size_t rows() const { return rows_; }
  // The bytes a part holds, texts and integers together.
  size_t bytes() const { return bytes_.size(); }

  int type(size_t row, int index) const { return cell(row, index).type; }
  std::string_view bytes(size_t row, int index) const {
    const Cell& c = cell(row, index);
    return std::string_view(bytes_).substr(c.at, c.len);
  }
  int64_t integer(size_t row, int index) const {
    int64_t v;
    std::memcpy(&v, bytes(row, index).data(), sizeof v);
    return v;
  }

 private:
  struct Cell {
    uint32_t at, len;
    int type;
  };
  const Cell& cell(size_t row, int index) const {
    return cells_[row * static_cast<size_t>(columns_) + static_cast<size_t>(index)];
  }
  int columns_;
  size_t rows_ = 0;
  std::string bytes_;
  std::vector<Cell> cells_;
};

// The readers over one captured row.
class CapturedRow : public StoredReaders<CapturedRow> {
 public:
  CapturedRow(const CapturedRows& rows, size_t row) : rows_(rows), row_(row) {}

  int type(int index) const { return rows_.type(row_, index); }
  std::string_view bytes(int index) const { return rows_.bytes(row_, index); }
  int64_t integer(int index) const { return rows_.integer(row_, index); }

 private:
  const CapturedRows& rows_;
  size_t row_;
};

}  // namespace vk::database::repository::raw
