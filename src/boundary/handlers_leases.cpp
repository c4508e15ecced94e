/*
 * Passes lease calls on to lease_operations.h with the shared state and the actor from the
 * context. The arguments go along undecoded, and no database connection is taken here.
 */
#include "boundary/handlers_leases.h"

#include "boundary/lease_operations.h"

namespace vk::boundary::leases {

models::OrderedJson h_acquire(HandlerContext& ctx, models::Json args) {
  return acquire(ctx.shared, ctx.actor, args);
}

models::OrderedJson h_renew(HandlerContext& ctx, models::Json args) {
  return renew(ctx.shared, ctx.actor, args);
}

models::OrderedJson h_release(HandlerContext& ctx, models::Json args) {
  return release(ctx.shared, ctx.actor, args);
}

models::OrderedJson h_holders(HandlerContext& ctx, models::Json args) {
  return holders(ctx.shared, ctx.actor, args);
}

}  // namespace vk::boundary::leases
