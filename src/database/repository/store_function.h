// The store's own SQL functions: each is registered on a connection the
// first time a statement of the store calls it, and takes its state as a
// pointer bound to ?1 under a type name of the store's, so SQL written
// elsewhere (a trigger, a view, another program's text) can neither call
// it nor hand it a state.
//
// The caller holds the connection lock.
#pragma once

#include <sqlite3.h>

#include <string_view>

#include "database/sqlite.h"

namespace vk::database::repository {

// One aggregate of the store's: its name, the number of its arguments
// (the state's included) and its step; the final call gives NULL, since
// the work lands in the state.
struct StoreAggregate {
  const char* name;
  int arguments;
  void (*step)(sqlite3_context*, int, sqlite3_value**);
};

// Prepares `sql`, registering the aggregate when the connection does not
// know it yet (a failure for any other reason shows itself again), and
// binds `state` to ?1 as a pointer of type `state_type`.
Statement prepare_with_aggregate(Connection& connection, std::string_view sql,
                                 const StoreAggregate& aggregate, void* state,
                                 const char* state_type);

}  // namespace vk::database::repository
