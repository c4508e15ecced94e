#include "boundary/dispatch.h"

#include <atomic>
#include <optional>
#include <utility>

#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "commands/command_error.h"
#include "commands/refusal.h"
#include "database/repository/text_limits.h"

namespace vk::boundary {
namespace {

std::atomic<uint64_t> g_checkpoints{0};

// A row that is registered but whose handler has not been written yet.
constexpr const char* kNotAvailable = "That operation is not available yet.";

// Runs the handler, turning every way it can fail into a refusal.
std::optional<BoundaryError> run_handler(const RegistryEntry& entry, HandlerContext& ctx,
                                         models::Json args, models::OrderedJson& value) {
  try {
    if (entry.handler == nullptr) return BoundaryError::internal(kNotAvailable);
    value = entry.handler(ctx, std::move(args));
    return std::nullopt;
  } catch (const BoundaryError& e) {
    return e;
  } catch (const commands::Refusal& e) {
    return refusal_err(e);
  } catch (const database::DatabaseError& e) {
    return db_err(e);
  } catch (const std::exception& e) {
    return BoundaryError::internal(commands::texts::internal_error(e.what()));
  } catch (...) {
    return BoundaryError::internal(commands::texts::internal_error("unknown failure"));
  }
}

}  // namespace

uint64_t dispatch_checkpoints() noexcept { return g_checkpoints.load(); }

BoundaryError db_err(const database::DatabaseError& error) {
  // The store refusing what was sent (a text too long, an amount out of
  // range) is the sender's to mend, not a fault of this computer.
  if (error.kind() == database::DatabaseError::Kind::InvalidData &&
      database::repository::is_write_refusal(error.detail()))
    return BoundaryError::invalid(error.what());
  return BoundaryError::internal(error.what());
}

BoundaryError refusal_err(const commands::Refusal& refusal) {
  // A request the sender can mend is invalid; a missing record or a broken
  // rule of the stored records reads like a store failure.
  if (refusal.kind() == commands::Refusal::Kind::BadRequest)
    return BoundaryError::invalid(refusal.what());
  return BoundaryError::internal(refusal.what());
}

Response dispatch(const Registry& registry, HandlerContext& ctx, Request request) {
  const CallActivity::Scope busy(ctx.shared.activity());
  const RegistryEntry* entry = registry.find(request.command);
  if (entry == nullptr) return Response::err(BoundaryError::unknown_command(request.command));

  Access held = ctx.actor.access(entry->area);
  if (!permits(held, entry->needed))
    return Response::err(
        BoundaryError::denied(ctx.actor.display_name, entry->area, entry->needed, held));

  if (entry->needed == Access::Write && !entry->allowed_while_closed) {
    if (auto sign = ctx.shared.maintenance().status())
      return Response::err(BoundaryError::maintenance(sign->closed_by));
  }

  models::OrderedJson value;
  if (auto refusal = run_handler(*entry, ctx, std::move(request.args), value))
    return Response::err(std::move(*refusal));

  if (entry->needed != Access::Read) {
    ctx.database.checkpoint();
    g_checkpoints.fetch_add(1);
  }
  return Response::ok(std::move(value));
}

}  // namespace vk::boundary
