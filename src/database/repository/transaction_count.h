// The number of stored transaction rows: every row counts, the parts of a
// split and both halves of a transfer included.
//
// The caller holds the connection lock (run inside
// Database::with_connection).
#pragma once

#include <cstdint>

#include "database/sqlite.h"

namespace vk::database::repository {

// DatabaseError::Sqlite when the statement fails or the count does not fit
// in 32 bits.
int32_t count_transactions(Connection& connection);

}  // namespace vk::database::repository
