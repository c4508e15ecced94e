// One column table per stored record: the table's name and its columns in
// the order the store reads them, each marked with the statements it takes
// part in. The SELECT list, the INSERT and the UPDATE are made from it, and
// the mappers and binders ask it for positions by column name.
//
// Positions are asked for at compile time (at, insert_param, update_param
// are consteval): a name the table does not hold, or holds but not for that
// statement, fails the build. A column added anywhere in the table moves
// every position after it, and every reader and binder moves with it.
//
// The statements' texts are made once, when the program starts (keep them
// in namespace-scope constants); nothing is assembled per call.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vk::database::repository {

// The statements a column takes part in.
namespace column_use {
inline constexpr unsigned kRead = 1;    // in the SELECT list
inline constexpr unsigned kInsert = 2;  // set by the INSERT
inline constexpr unsigned kUpdate = 4;  // set by the UPDATE of the record by its id
inline constexpr unsigned kEvery = kRead | kInsert | kUpdate;
inline constexpr unsigned kOnce = kRead | kInsert;  // read, and set only when the row is made
inline constexpr unsigned kStored = kRead;          // read, never written by the store
inline constexpr unsigned kUnused = 0;  // in the schema, but neither read nor written here
}  // namespace column_use

struct Column {
  std::string_view name;
  unsigned use = column_use::kEvery;
};

template <size_t N>
struct ColumnTable {
  static constexpr unsigned kRead = column_use::kRead;
  static constexpr unsigned kInsert = column_use::kInsert;
  static constexpr unsigned kUpdate = column_use::kUpdate;

  std::string_view table;
  std::array<Column, N> columns;
  // The column the UPDATE names its row by (bound after the columns it sets).
  std::string_view key = "id";

  // Index (from 0) of the column in the SELECT list.
  consteval int at(std::string_view name) const { return position(name, kRead, 0); }
  // Parameter (from 1) of the column in the INSERT.
  consteval int insert_param(std::string_view name) const { return position(name, kInsert, 1); }
  // Parameter (from 1) of the column in the UPDATE.
  consteval int update_param(std::string_view name) const { return position(name, kUpdate, 1); }
  // Parameter of the key in the UPDATE's WHERE.
  consteval int update_key_param() const { return count(kUpdate) + 1; }
  // Columns in the SELECT list.
  consteval int read_count() const { return count(kRead); }

  // "id, name, ..." in table order.
  std::string select_list() const {
    std::string out;
    for (const Column& c : columns)
      if (c.use & kRead) {
        if (!out.empty()) out += ", ";
        out += c.name;
      }
    return out;
  }
  // "SELECT <list> FROM <table>" followed by `rest` (a WHERE, an ORDER BY).
  std::string select(std::string_view rest = {}) const {
    std::string out = "SELECT " + select_list() + " FROM ";
    out += table;
    out += rest;
    return out;
  }
  // "INSERT INTO <table> (<insert columns>) VALUES (?1, ..., ?N)"; with
  // or_ignore, "INSERT OR IGNORE INTO ...", which keeps a row already there.
  std::string insert(bool or_ignore = false) const {
    std::string names, values;
    int n = 0;
    for (const Column& c : columns)
      if (c.use & kInsert) {
        if (n++ > 0) names += ", ", values += ", ";
        names += c.name;
        values += "?" + std::to_string(n);
      }
    std::string out = or_ignore ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
    out += table;
    return out + " (" + names + ") VALUES (" + values + ")";
  }
  // "UPDATE <table> SET a = ?1, ... WHERE <key> = ?N".
  std::string update() const {
    std::string out = "UPDATE ";
    out += table;
    out += " SET ";
    int n = 0;
    for (const Column& c : columns)
      if (c.use & kUpdate) {
        if (n++ > 0) out += ", ";
        out += c.name;
        out += " = ?" + std::to_string(n);
      }
    out += " WHERE ";
    out += key;
    return out + " = ?" + std::to_string(n + 1);
  }

 private:
  constexpr int position(std::string_view name, unsigned use, int base) const {
    int n = base;
    for (const Column& c : columns) {
      if (!(c.use & use)) continue;
      if (c.name == name) return n;
      ++n;
    }
    // Reached only during constant evaluation, where it stops the build.
    throw "the column table holds no such column for this statement";
  }
  constexpr int count(unsigned use) const {
    int n = 0;
    for (const Column& c : columns)
      if (c.use & use) ++n;
    return n;
  }
};

template <size_t N>
ColumnTable(std::string_view, std::array<Column, N>) -> ColumnTable<N>;

}  // namespace vk::database::repository
