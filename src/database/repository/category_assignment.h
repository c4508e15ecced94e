// Giving many stored transactions a category in one piece of work (the
// categorisations).
//
// Only category_id and updated_at (now) are written: the other columns stay
// exactly as stored, so a value that was read leniently (an amount or date
// that could not be parsed) is never replaced by its stand-in. The table's
// trigger raises row_version as on every update.
//
// The rows are written in units of up to kCategoryWriteUnit, each inside one
// savepoint and committed once, rather than one commit per row. A row whose
// write fails is skipped and the unit goes on (SQLite undoes only that
// statement). When SQLite abandons a unit's whole transaction (as it does on
// some I/O and memory failures) or a unit cannot be committed, that unit's
// rows are written again one statement at a time. Either way the answer says
// exactly which rows are stored, and units committed before a failure stay.
//
// A write that is a large share of the table (see bulk_write.h) is instead
// one unit with the category index built once at the end; should that unit
// fail as a whole, nothing of it is kept and the rows are written in the
// units above.
//
// The caller holds the connection lock (run inside
// Database::with_connection) and must not be inside a transaction of its own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "database/sqlite.h"

namespace vk::database::repository {

inline constexpr size_t kCategoryWriteUnit = 5000;

struct CategoryAssignment {
  std::string_view transaction_id;
  std::string_view category_id;
};

// For each assignment, in order, whether its row now carries the category.
// An id that names no row counts as written (nothing to change). A category
// id that names no category fails its row's foreign key: not written.
// Never throws DatabaseError.
std::vector<bool> write_transaction_categories(Connection& connection,
                                               std::span<const CategoryAssignment> assignments);

}  // namespace vk::database::repository
