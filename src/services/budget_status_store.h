// Budget status over the open store. The caller holds the connection lock
// (run inside Database::with_connection); store failures are the store's
// DatabaseError.
#pragma once

#include <vector>

#include "database/sqlite.h"
#include "models/budget_status.h"
#include "models/date.h"

namespace vk::services {

// One status per active budget (by name), from the active categories and
// the expenses dated within the union of the budgets' periods: one query
// and one pass, however many budgets there are. Throws AnalysisError as
// budget_period does.
std::vector<models::BudgetStatus> load_budget_statuses(database::Connection& connection,
                                                       const models::Date& as_of);

}  // namespace vk::services
