// boundary_invoke: the road of every boundary operation that the interface
// asks for.
//
// A name the operation registry does not hold is answered at once with the
// unknown_command refusal (the interface then calls the command of that name
// directly); nothing else happens and no database is needed for it. A known
// name runs in this computer's own boundary as the local owner, "This
// computer", on a shared handle to the open database; with none open the
// command fails with "Database not initialized". Every refusal of the
// boundary is a successful reply carrying status "err"; the dispatch takes
// its own checkpoint, so the command takes none.
//
// It runs as an asynchronous command: the delivering thread never waits for
// the database.
#include <string>

#include "boundary/actor.h"
#include "boundary/dispatch.h"
#include "boundary/registry.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "commands/app_state.h"
#include "commands/command_tables.h"
#include "database/database_error.h"

namespace vk::commands {

namespace local {

models::OrderedJson boundary_invoke(AppState& state, const std::string& command,
                                    models::Json args) {
  const boundary::Registry& registry = *state.registry();
  if (!registry.contains(command))
    return boundary::Response::err(boundary::BoundaryError::unknown_command(command)).to_json();

  auto db = state.database();  // the slot is held only while copying the handle
  if (!db) throw database::DatabaseError::not_initialized();

  const boundary::Actor actor = boundary::Actor::local_owner();
  boundary::HandlerContext ctx{*db, actor, *state.shared_state()};
  return boundary::dispatch(registry, ctx, boundary::Request{command, std::move(args)}).into_json();
}

}  // namespace local

CommandTable boundary_commands() {
  return {
      async_command<&local::boundary_invoke>("boundary_invoke", "command", "args"),
  };
}

}  // namespace vk::commands
