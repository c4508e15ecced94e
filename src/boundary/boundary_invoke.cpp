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
#include "boundary/boundary_invoke.h"

#include <string>

#include "boundary/actor.h"
#include "boundary/dispatch.h"
#include "boundary/local_boundary.h"
#include "boundary/request.h"
#include "boundary/response.h"
#include "commands/app_state.h"
#include "database/database_error.h"

namespace vk::boundary {

namespace local {

models::OrderedJson boundary_invoke(const commands::AppHandle& app, const std::string& command,
                                    models::Json args) {
  commands::AppState& state = *app.state;
  LocalBoundary& local = local_boundary(state);
  const Registry& registry = *local.registry;
  if (!registry.contains(command))
    return Response::err(BoundaryError::unknown_command(command)).to_json();

  auto db = state.database();  // the slot is held only while copying the handle
  if (!db) throw database::DatabaseError::not_initialized();

  const Actor actor = Actor::local_owner();
  HandlerContext ctx{*db, actor, *local.shared_state, app.reply_forms};
  return dispatch(registry, ctx, Request{command, std::move(args)}).into_json();
}

}  // namespace local

commands::CommandTable boundary_commands() {
  return {
      commands::async_command<&local::boundary_invoke>("boundary_invoke", "command", "args"),
  };
}

}  // namespace vk::boundary
