#include "boundary/handlers_leases.h"

#include "boundary/lease_operations.h"

namespace vk::boundary::leases {

models::Json h_acquire(HandlerContext& ctx, models::Json args) {
  return acquire(ctx.shared, ctx.actor, args);
}

models::Json h_renew(HandlerContext& ctx, models::Json args) {
  return renew(ctx.shared, ctx.actor, args);
}

models::Json h_release(HandlerContext& ctx, models::Json args) {
  return release(ctx.shared, ctx.actor, args);
}

models::Json h_holders(HandlerContext& ctx, models::Json args) {
  return holders(ctx.shared, ctx.actor, args);
}

}  // namespace vk::boundary::leases
