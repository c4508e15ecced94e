// The handlers of the four lease operations: lease_acquire, lease_renew,
// lease_release and lease_holders. They need no access of the dispatcher
// (so they run while the budget is closed) and test access to the kind's
// area themselves; the bodies are in lease_operations.h.
#pragma once

#include "boundary/handler_context.h"

namespace vk::boundary::leases {

models::OrderedJson h_acquire(HandlerContext& ctx, models::Json args);
models::OrderedJson h_renew(HandlerContext& ctx, models::Json args);
models::OrderedJson h_release(HandlerContext& ctx, models::Json args);
models::OrderedJson h_holders(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::leases
