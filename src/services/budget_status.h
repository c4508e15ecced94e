// Budget status: how much of a budget has been spent in the budget period
// that contains a given day. Pure computation over loaded records.
//
// The period, by the budget's period kind:
//   weekly     Monday to Sunday of the as-of day's week;
//   biweekly   the 14-day block, counted from the budget's start date in
//              both directions, that contains the as-of day;
//   monthly, quarterly, yearly   the calendar month, quarter or year.
// spent is the sum of the expense rows (split parents left out) whose
// category id is exactly the budget's and whose date is in the period;
// sub-categories do not count for their parent. remaining = amount - spent;
// percentage_used = spent / amount * 100 (0 for an amount of 0); over budget
// only when spent > amount. The category's name and colour come from the
// first category of that id in the list, else "Unknown" and "#6b7280" (a
// deactivated category is still counted). End date, rollover and the active
// flag are not consulted.
//
// Throws AnalysisError when the period's first or last day falls outside the
// calendar, models::DecimalError when a sum leaves the range of amounts.
#pragma once

#include <utility>
#include <vector>

#include "database/repository/report_rows.h"
#include "models/budget.h"
#include "models/budget_status.h"
#include "models/category.h"
#include "models/date.h"
#include "models/transaction.h"

namespace vk::services {

// First and last day of the budget's period containing `as_of`.
std::pair<models::Date, models::Date> budget_period(const models::Budget& budget,
                                                    const models::Date& as_of);

models::BudgetStatus calculate_budget_status(const models::Budget& budget,
                                             const std::vector<models::Transaction>& transactions,
                                             const std::vector<models::Category>& categories,
                                             const models::Date& as_of);

// The statuses of many budgets, in budget order, from one pass over the
// transactions: the same result as calculate_budget_status for each.
std::vector<models::BudgetStatus> calculate_budget_statuses(
    const std::vector<models::Budget>& budgets,
    const std::vector<models::Transaction>& transactions,
    const std::vector<models::Category>& categories, const models::Date& as_of);
// The same over the lean rows of the store's report listing.
std::vector<models::BudgetStatus> budget_statuses_from_rows(
    const std::vector<models::Budget>& budgets,
    const std::vector<database::repository::ReportRow>& rows,
    const std::vector<models::Category>& categories, const models::Date& as_of);

}  // namespace vk::services
