// dispatch: the one gate through which every boundary call passes.
//
// In this order:
//   1. the name is looked up (exact, case-sensitive); unknown: unknown_command;
//   2. held = the actor's access to the entry's area; below needed: denied
//      (owners hold write everywhere and always pass);
//   3. an entry that needs write and is not allowed while closed is refused
//      with maintenance while the sign is set, the owner's call included;
//      operations that need read or none never read the sign;
//   4. the handler runs (a row built without one, which no row of the
//      program's table is: internal, "That operation is not available
//      yet.");
//   5. its value becomes an ok reply; a BoundaryError an err reply with its
//      sentence; any other failure an err reply by its kind (refusal_of):
//      nothing escapes;
//   6. after a handler that returned a value, when the entry needs write or
//      none, a passive checkpoint of ctx.database. No checkpoint follows an
//      operation that needs read, nor any refusal.
// Refusals of steps 1 to 3 change nothing. The call counts as running in
// the shared state's CallActivity from start to end. dispatch takes no lock
// of its own: the activity's lock only to count, the maintenance sign's lock
// only to copy the sign, the connection lock for the checkpoint after the
// handler has returned.
#pragma once

#include <cstdint>
#include <exception>
#include <type_traits>

#include "boundary/boundary_error.h"
#include "boundary/handler_context.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "commands/failure.h"
#include "models/record_codec.h"
#include "models/written_json.h"

namespace vk::boundary {

class Registry;

Response dispatch(const Registry& registry, HandlerContext& ctx, Request request);

// Checkpoints taken by dispatch in this process so far, so tests can tell
// whether an operation ended with one.
uint64_t dispatch_checkpoints() noexcept;

// A failure as the refusal a peer receives, by its kind (commands/failure.h):
//   Mendable          invalid, its text ("Invalid data: the account name may
//                     be at most 500 characters long", a Refusal's sentence)
//   Failed, Internal  internal, its text ("Record not found")
//   Stated, Opening   internal, "vornKettle hit an internal error: " + its text
BoundaryError refusal_of(const commands::Failure& failure);

// A handler's result as its JSON value, every object with its keys in
// ascending byte order. A record is written through its field table, a JSON
// value of either flavour passes with its keys sorted, any other kind
// through models::Kind. A failure is internal, "Could not prepare the
// response: ...".
template <class T>
models::OrderedJson encode_result(T&& result) {
  using V = std::remove_cvref_t<T>;
  try {
    if constexpr (std::is_same_v<V, models::Json>) {
      return models::to_ordered(std::forward<T>(result));  // already in key order
    } else if constexpr (std::is_same_v<V, models::OrderedJson>) {
      return models::sorted_keys(std::forward<T>(result));
    } else {
      return models::encode_keys_sorted(result);
    }
  } catch (const std::exception& e) {
    throw BoundaryError::unprepared(e.what());
  }
}

}  // namespace vk::boundary
