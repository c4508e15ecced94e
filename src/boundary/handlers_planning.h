// The handlers of the twelve budget and goal operations (area planning).
// Bodies are the shared ones of commands/ops_planning.h.
//
// Creates and updates run in one write hold (write_bookkeeping.h) and reply
// with the record read back after the stamp: version 2 after a create, two
// higher after an update. An update carrying an integer
// "expected_row_version" beside "request" is refused stale (or invalid,
// "That budget has been deleted.") before anything is written. Deletes and
// goal progress do not look for the row: an id without one still succeeds
// and is announced. Deletes write no stamp; goal progress stamps but has no
// version guard and replies without reading back. Every write ends the
// actor's leases of its kind (budget or goal) and is announced in planning.
//
// get_budgets, get_goals ignore their arguments; get_budget_status reads an
// optional "asOfDate" (today in UTC when absent or unreadable) and never
// refuses its arguments. The others refuse unreadable arguments as invalid.
#pragma once

#include "boundary/registry.h"

namespace vk::boundary::planning {

models::OrderedJson h_create_budget(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_budgets(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_budget(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_budget(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_budget(HandlerContext& ctx, models::Json args);
models::OrderedJson h_budget_status(HandlerContext& ctx, models::Json args);

models::OrderedJson h_create_goal(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_goals(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_goal(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_goal(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_goal_progress(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_goal(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::planning
