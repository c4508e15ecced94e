// The data operations on the boundary road: the handler of every row of the
// operation table (commands/operations.h, read through operation_list.h)
// that is on it. The registry has settled access and the maintenance sign
// before it runs.
//
// It reads the argument value as the row says (Unread, Strict through
// decode_args, Lenient through decode_or_defaults), runs the row's body
// under the connection lock and books the write as the row's Books says,
// with the record kind's table, words and lease kind:
//
//   record       word         table                    area       lease kind
//   Account      account      accounts                 money      account
//   Transaction  transaction  transactions             money      -
//   Category     category     categories               structure  category
//   Rule         rule         category_rules           structure  -
//   Budget       budget       budgets                  planning   budget
//   Goal         goal         savings_goals            planning   goal
//   Recurring    recurring    recurring_transactions   planning   -
//                (the version guard calls it "recurring payment")
//
// A create or update replies with the record read back after the stamp (so
// at row_version 2, or two versions up), a rule with itself as built. Bulk
// changes publish one notice with record id "*", also when they changed
// nothing. The reply's keys are sorted (encode_result).
//
// Failures: a store failure is an internal refusal with the store's text,
// a body's Refusal is reported by its kind (dispatch.h), and the row's
// BoundaryFailures turn some failures into invalid refusals.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "boundary/handler_context.h"
#include "commands/operation_list.h"
#include "database/database.h"
#include "models/written_json.h"

namespace vk::boundary {

models::OrderedJson run_operation(const commands::Operation& op, HandlerContext& ctx,
                                  models::Json args);

// Makes the reply of a kept read (op.row.kept) for `args` in `forms` and
// keeps it (kept_reads.h), unless one is kept fresh already. It reads on a
// read-only connection of its own, started under the connection lock so
// that it sees the database at the stamp the reply is kept with; the lock
// is not held while it reads and writes. False when nothing was made (one
// is kept fresh, one made ahead at the same stamp was not worth keeping, a
// transaction is open, the database has no file). Throws
// what the operation throws.
bool prepare_kept_read(const commands::Operation& op, database::Database& db,
                       const models::Json& args, models::WrittenForms forms);

// The handler of row I of the operation table.
template <size_t I>
models::OrderedJson h_operation(HandlerContext& ctx, models::Json args) {
  return run_operation(commands::kOperations[I], ctx, std::move(args));
}

}  // namespace vk::boundary
