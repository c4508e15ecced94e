// Reading rows back into records, leniently.
//
// Row reads the columns of a statement's current row by position:
//  - a required column that is NULL, or holds another storage class than the
//    kind needs (SQLite would convert silently), or an integer beyond 32 bits
//    where 32 bits are asked for, throws DatabaseError::Sqlite: the row fails
//    to map;
//  - amounts, dates and timestamps are read as text and then leniently:
//    unreadable text becomes 0, today's UTC date, or now;
//  - enumerations are read as text and given to models::from_str<E>, which
//    never fails;
//  - a boolean is an INTEGER column that is true only when it holds 1;
//  - optional_* readers give nullopt for NULL and otherwise read as above.
//
// read_one / read_list carry the store's two ways of reporting a read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/database_error.h"
#include "database/sqlite.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/timestamp.h"

namespace vk::database {

namespace repository {
// Exact decimal text, else 0 (scale 0). Never fails.
models::Decimal parse_decimal(std::string_view text);
// "%Y-%m-%d", else today's UTC date. Never fails.
models::Date parse_date(std::string_view text);
// RFC 3339 with any offset (T or a space between date and time, optional
// fraction, Z or a numeric offset), converted to UTC; else now. Never fails.
models::Timestamp parse_datetime(std::string_view text);
}  // namespace repository

class Row {
 public:
  explicit Row(const Statement& statement) : st_(statement) {}

  bool is_null(int index) const { return st_.column_is_null(index); }

  std::string text(int index) const { return st_.column_text(index); }
  std::optional<std::string> optional_text(int index) const;

  int32_t int32(int index) const { return st_.column_int32(index); }
  int64_t int64(int index) const { return st_.column_int64(index); }
  std::optional<int32_t> optional_int32(int index) const;
  std::optional<int64_t> optional_int64(int index) const;

  bool boolean(int index) const { return st_.column_int32(index) == 1; }

  models::Decimal amount(int index) const;
  std::optional<models::Decimal> optional_amount(int index) const;
  models::Date date(int index) const;
  std::optional<models::Date> optional_date(int index) const;
  models::Timestamp timestamp(int index) const;
  std::optional<models::Timestamp> optional_timestamp(int index) const;

  template <models::FinanceEnum E>
  E enumeration(int index) const {
    return models::from_str<E>(text(index));
  }
  template <models::FinanceEnum E>
  std::optional<E> optional_enumeration(int index) const {
    if (is_null(index)) return std::nullopt;
    return enumeration<E>(index);
  }

 private:
  const Statement& st_;
};

// Reads one record (by id): prepares sql, calls bind(Statement&), maps the
// first row with map(const Row&). Every failure — no row, a statement that
// cannot be prepared, bound or stepped, a row that fails to map — is
// DatabaseError::NotFound; SQLite's text is dropped.
template <class Bind, class Map>
auto read_one(Connection& connection, std::string_view sql, Bind&& bind, Map&& map)
    -> std::decay_t<std::invoke_result_t<Map, const Row&>> {
  try {
    Statement st = connection.prepare(sql);
    bind(st);
    if (!st.step()) throw DatabaseError::not_found();
    return map(Row(st));
  } catch (const DatabaseError&) {
    throw DatabaseError::not_found();
  }
}

// Lists records completely or not at all: prepares sql, calls
// bind(Statement&) and maps every row with map(const Row&). A row that fails
// to map (a required column NULL or of another storage class) is left out.
// Everything else fails the whole call with DatabaseError::Sqlite: a
// statement that cannot be prepared or bound, and a failure while stepping.
template <class Bind, class Map>
auto read_list(Connection& connection, std::string_view sql, Bind&& bind, Map&& map)
    -> std::vector<std::decay_t<std::invoke_result_t<Map, const Row&>>> {
  std::vector<std::decay_t<std::invoke_result_t<Map, const Row&>>> out;
  Statement st = connection.prepare(sql);
  bind(st);
  // A failure while stepping is reported, never a silently shorter list:
  // backups and balances rely on complete lists.
  while (st.step()) {
    try {
      out.push_back(map(Row(st)));
    } catch (const DatabaseError&) {
      // the row is left out
    }
  }
  return out;
}

// For statements without parameters.
inline constexpr auto no_parameters = [](Statement&) {};

}  // namespace vk::database
