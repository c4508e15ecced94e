/*
 * Changes or reads the maintenance sign and announces changes in the news. The bool from close or
 * reopen decides whether to publish, so of several simultaneous calls only the one that altered
 * the sign does.
 */
#include "boundary/maintenance_ops.h"

#include "boundary/dispatch.h"
#include "boundary/notice.h"
#include "models/acknowledgement.h"

namespace vk::boundary::maintenance {
namespace {

models::Json sign_reply(const SharedState& shared) {
  auto sign = shared.maintenance().status();
  if (!sign) return nullptr;
  return encode_result(*sign);
}

}  // namespace

models::OrderedJson h_close(HandlerContext& ctx, models::Json) {
  if (ctx.shared.maintenance().close(ctx.actor))
    ctx.shared.news().publish(Notice::maintenance_on(ctx.actor.display_name));
  // The sign is read again under a new lock, so a late closer sees the first closer's name, and a
  // reopen slipping in between makes the reply null.
  return sign_reply(ctx.shared);
}

models::OrderedJson h_reopen(HandlerContext& ctx, models::Json) {
  if (ctx.shared.maintenance().reopen()) ctx.shared.news().publish(Notice::maintenance_off());
  return models::encode(models::Reopened{});
}

models::OrderedJson h_status(HandlerContext& ctx, models::Json) { return sign_reply(ctx.shared); }

}  // namespace vk::boundary::maintenance
