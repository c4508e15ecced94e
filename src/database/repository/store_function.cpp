/*
 * Prepares a statement that calls one of the store's aggregates, trying the prepare first and
 * registering the function only when that fails.
 */
#include "database/repository/store_function.h"

#include <optional>
#include <utility>

namespace vk::database::repository {
namespace {

// SQLite accepts a step function only together with a final one, so this stands in.
void final_null(sqlite3_context* context) { sqlite3_result_null(context); }

}  // namespace

Statement prepare_with_aggregate(Connection& connection, std::string_view sql,
                                 const StoreAggregate& aggregate, void* state,
                                 const char* state_type) {
  std::optional<Statement> st;
  try {
    st.emplace(connection.prepare(sql));
  } catch (const DatabaseError&) {
    if (sqlite3_create_function_v2(connection.raw(), aggregate.name, aggregate.arguments,
                                   SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                   aggregate.step, final_null, nullptr) != SQLITE_OK)
      throw;
    st.emplace(connection.prepare(sql));
  }
  // Bound without a destructor: the state stays the caller's and must outlive the returned
  // statement's steps.
  if (sqlite3_bind_pointer(st->raw(), 1, state, state_type, nullptr) != SQLITE_OK)
    throw DatabaseError::sqlite(connection.last_error());
  return std::move(*st);
}

}  // namespace vk::database::repository
