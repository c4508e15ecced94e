#include "boundary/dispatch.h"

#include <atomic>
#include <optional>
#include <utility>

#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "commands/command_error.h"

namespace vk::boundary {
namespace {

std::atomic<uint64_t> g_checkpoints{0};

// A row registered without a handler: the program's table has none (a test
// holds it), but a hand-built registry may, and it must not crash.
constexpr const char* kNotAvailable = "That operation is not available yet.";

// Runs the handler, turning every way it can fail into a refusal.
std::optional<BoundaryError> run_handler(const RegistryEntry& entry, HandlerContext& ctx,
                                         models::Json args, models::OrderedJson& value) {
  try {
    if (entry.handler == nullptr) return BoundaryError::internal(kNotAvailable);
    value = entry.handler(ctx, std::move(args));
    return std::nullopt;
  } catch (const BoundaryError& e) {
    return e;  // already a refusal
  } catch (...) {
    return refusal_of(commands::current_failure());
  }
}

}  // namespace

uint64_t dispatch_checkpoints() noexcept { return g_checkpoints.load(); }

BoundaryError refusal_of(const commands::Failure& failure) {
  using Kind = commands::Failure::Kind;
  switch (failure.kind) {
    case Kind::Mendable:
      // The sender's to mend (a request refused, a text too long, an amount
      // out of range), not a fault of this computer.
      return BoundaryError::invalid(failure.text);
    case Kind::Failed:  // a missing record or a broken rule reads like a store failure
    case Kind::Internal:
      return BoundaryError::internal(failure.text);
    case Kind::Opening:
    case Kind::Stated:
      break;
  }
  // A module's own sentence is written for the person at this computer.
  return BoundaryError::internal(commands::texts::internal_error(failure.text));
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
