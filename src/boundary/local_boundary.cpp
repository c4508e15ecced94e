/*
 * The constructor fills both shared pointers, and the accessor leaves creation and lifetime to the
 * AppState's layer_state.
 */
#include "boundary/local_boundary.h"

namespace vk::boundary {

LocalBoundary::LocalBoundary()
    : shared_state(std::make_shared<SharedState>()),
      registry(std::make_shared<const Registry>(build_registry())) {}

LocalBoundary& local_boundary(commands::AppState& state) {
  return state.layer_state<LocalBoundary>();
}

}  // namespace vk::boundary
