// Listing rows completely or not at all.
//
// read_all prepares sql, calls bind(Statement&) and maps every row with
// map(const Row&). A row that fails to map (a required column NULL or of
// another storage class) is left out. Everything else fails the whole call
// with DatabaseError::Sqlite: a statement that cannot be prepared or bound,
// and a failure while stepping. A failed step never shortens the list
// silently, because backups, reports and balances rely on complete lists.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "database/database_error.h"
#include "database/row_reader.h"
#include "database/sqlite.h"

namespace vk::database::repository {

template <class Bind, class Map>
auto read_all(Connection& connection, std::string_view sql, Bind&& bind, Map&& map)
    -> std::vector<std::decay_t<std::invoke_result_t<Map, const Row&>>> {
  std::vector<std::decay_t<std::invoke_result_t<Map, const Row&>>> out;
  Statement st = connection.prepare(sql);
  bind(st);
  while (st.step()) {
    try {
      out.push_back(map(Row(st)));
    } catch (const DatabaseError&) {
      // the row cannot be read as a record: left out
    }
  }
  return out;
}

}  // namespace vk::database::repository
