// The handlers of the three report operations (area reports, read only).
// Bodies are the shared ones of commands/ops_reports.h; nothing is written,
// stamped or announced, and the actor is not consulted beyond the
// dispatcher's access test.
//
//   get_spending_by_category  optional "startDate", "endDate"; unreadable
//                             arguments drop both dates (whole history)
//   get_monthly_trends        optional "months" (12 when absent or unreadable)
//   get_cash_flow_report      required "startDate" and "endDate", else
//                             invalid; a range longer than 100 years is
//                             refused invalid, "That date range is too
//                             long.", before the store is read, since the
//                             report holds one entry per day under the
//                             connection lock.
#pragma once

#include "boundary/registry.h"

namespace vk::boundary::reports {

models::OrderedJson h_spending_by_category(HandlerContext& ctx, models::Json args);
models::OrderedJson h_monthly_trends(HandlerContext& ctx, models::Json args);
models::OrderedJson h_cash_flow(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::reports
