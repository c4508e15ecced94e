/*
 * Hands the clock to the leases; the other members start by default.
 */
#include "boundary/shared_state.h"

namespace vk::boundary {

SharedState::SharedState(SteadyClock clock) : leases_(std::move(clock)) {}

}  // namespace vk::boundary
