// The router: where one boundary operation of the interface runs.
#include <string>
#include <string_view>
#include <utility>

#include "boundary/actor.h"
#include "boundary/dispatch.h"
#include "boundary/local_boundary.h"
#include "net/kept_listing.h"
#include "net/sharing.h"
#include "net/sharing_error.h"

namespace vk::net {
namespace {

bool hosting(MultiUser& mu) {
  base::MutexLock hold(mu.running.mutex);
  return mu.running.value != nullptr;
}

// The kept reason, then what to do. Some reasons are the frame reader's own
// words, which end without a full stop ("... byte limit"); the two must still
// read as two sentences.
std::string lost_sentence(const std::string& reason) {
  const bool ended =
      !reason.empty() && std::string_view(".!?").find(reason.back()) != std::string_view::npos;
  return reason + (ended ? "" : ".") + texts::kLostSuffix;
}

// Empties the client field if it still holds `joined`, keeping why the
// connection was lost; whether it did.
bool forget_broken(MultiUser& mu, const std::shared_ptr<Joined>& joined,
                   const std::optional<std::string>& refusal) {
  base::MutexLock hold(mu.client.mutex);
  if (mu.client.value != joined) return false;
  // The reason is kept before the client leaves the field: a call that
  // found neither would be answered from this computer's own budget.
  mu.lost_reason.put(refusal ? *refusal : std::string(texts::kConnectionLost));
  mu.client.value.reset();
  return true;
}

// Whether the operation may change the budget: what its caller must not
// enter again unseen when its answer was lost.
bool writes(const boundary::LocalBoundary& local, const std::string& name) {
  const auto* entry = local.registry->find(name);
  return !entry || entry->needed != boundary::Access::Read;
}

}  // namespace

boundary::Response invoke_on(commands::AppState& state, boundary::Request request,
                             models::WrittenForms forms) {
  boundary::LocalBoundary& local = boundary::local_boundary(state);
  // A name this computer does not know is never sent to a host.
  if (!local.registry->contains(request.command))
    return boundary::Response::err(boundary::BoundaryError::unknown_command(request.command));

  MultiUser& mu = multi_user(state);
  if (std::shared_ptr<Joined> joined = mu.client.copy()) {
    std::optional<boundary::Response> reply;
    std::optional<std::string> refusal;
    bool broken = false;
    bool current = false;
    {
      // The connection's own lock, not the field's, is held for the
      // exchange: the status and leaving never wait for the host.
      base::MutexLock one_at_a_time(joined->exchanging);
      if (!joined->left) {
        try {
          reply = kept_listing(state).invoke(joined->client, request, forms);
        } catch (const boundary::BoundaryError& e) {
          refusal = e.what();
        }
      }
      broken = joined->left || joined->client.broken();
      if (refusal && joined->client.may_have_run() && writes(local, request.command))
        refusal = texts::kMayHaveBeenSaved;
      // The exchange that broke the connection forgets it and keeps its
      // reason before the next exchange waiting on this lock can run: that
      // one then tells why the connection was lost, not that it finds it
      // lost.
      if (broken && !joined->left) current = forget_broken(mu, joined, refusal);
    }
    if (!broken) {
      if (refusal) throw SharingError(*refusal);
      return std::move(*reply);
    }
    // This computer left while the exchange waited or ran: the state is
    // already the one leaving made.
    if (joined->left) throw SharingError(texts::kLeftBeforeAnswer);
    joined.reset();  // its socket closes here unless another exchange still holds it
    if (current) {
      mu.watcher.take();
      mu.signed_in_as.put(std::nullopt);
      mu.connected_to.put(std::nullopt);
      // start_hosting may have passed its check for a client and cleared
      // the reason while this clean-up ran: a hosting computer is never
      // left refusing its own budget.
      if (hosting(mu)) mu.lost_reason.put(std::nullopt);
    } else if (auto reason = mu.lost_reason.copy()) {
      // Another exchange on the same connection found it broken first.
      throw SharingError(lost_sentence(*reason));
    }
    if (refusal) throw SharingError(*refusal);
    return std::move(*reply);
  }
  if (auto reason = mu.lost_reason.copy()) throw SharingError(lost_sentence(*reason));

  auto db = db_of(state);
  const boundary::Actor actor = boundary::Actor::local_owner();
  boundary::HandlerContext ctx{*db, actor, *local.shared_state, forms};
  return boundary::dispatch(*local.registry, ctx, std::move(request));
}

}  // namespace vk::net
