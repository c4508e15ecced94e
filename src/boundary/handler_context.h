// What a handler of the boundary's operations is handed: the budget, who
// calls, the shared state, and how the reply is to be written. The
// handlers' own headers include this one and not the registry that lists
// them (registry.h), so a change to the operation table recompiles the
// table alone.
//
// Writing a handler: a free function
//   models::OrderedJson h_name(HandlerContext& ctx, models::Json args);
// that decodes its arguments with decode_args<R> (arguments.h), does its
// work through ctx.database (write_bookkeeping.h for writes), and returns its
// result with encode_result (dispatch.h). It refuses by throwing
// BoundaryError. A DatabaseError it lets through becomes an internal refusal
// carrying the store's display text; any other exception becomes an internal
// refusal too, never a crash.
#pragma once

#include "boundary/actor.h"
#include "boundary/password_work.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "models/record_codec.h"
#include "models/written_json.h"

namespace vk::boundary {

// What one handler call receives, lent by the caller of the dispatcher for
// the length of one call.
struct HandlerContext {
  database::Database& database;
  const Actor& actor;
  SharedState& shared;
  // The texts the caller reads of a value written ahead of time (a
  // listing): the window's calls ask for the packed form alone, every
  // other caller (a peer, a test) for the plain text.
  models::WrittenForms forms = models::WrittenForms::Plain;
  // Where the call's password derivations run (password_work.h); null:
  // at once, on the calling thread.
  PasswordWork* passwords = nullptr;
};

}  // namespace vk::boundary
