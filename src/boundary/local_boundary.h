// LocalBoundary: the boundary of this computer's own application, kept in
// its AppState: the shared state (maintenance sign, news ring, leases) and
// the operation registry, built once and shared read-only without a lock.
//
// local_boundary(state) makes it on first use and hands back the same one
// for the state's life; the composition root asks for it at start-up, so the
// news run starts with the program. Safe from any thread.
#pragma once

#include <memory>

#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "commands/app_state.h"

namespace vk::boundary {

struct LocalBoundary {
  // Starts this run's news and builds the registry.
  LocalBoundary();

  std::shared_ptr<SharedState> shared_state;
  std::shared_ptr<const Registry> registry;
};

LocalBoundary& local_boundary(commands::AppState& state);

}  // namespace vk::boundary
