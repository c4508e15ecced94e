// The three maintenance operations. Each ignores its argument value.
//   maintenance_close   closes the budget for the actor unless it is closed
//                       already (the first closer wins); publishes
//                       maintenance_on naming the actor only when it closed.
//                       Reply: the sign in force after the call.
//   maintenance_reopen  removes the sign; publishes maintenance_off only when
//                       there was one. Reply: {"closed": false} in every case.
//   maintenance_status  Reply: the sign, or null when the budget is open.
// The sign as a result: {"closed_at", "closed_by", "closed_by_id"}.
// The sign's lock and the news ring's lock are taken one after the other,
// never together. None of them refuses on its own account.
#pragma once

#include "boundary/handler_context.h"

namespace vk::boundary::maintenance {

models::OrderedJson h_close(HandlerContext& ctx, models::Json args);
models::OrderedJson h_reopen(HandlerContext& ctx, models::Json args);
models::OrderedJson h_status(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::maintenance
