/*
 * Finds the earliest start and latest end among the budgets' periods, reads the expenses in that
 * span, and passes them on to be summed. The span can be wider than a single budget's period, so
 * budget_statuses_from_rows still checks each row's date.
 */
#include "services/budget_status_store.h"

#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/report_rows.h"
#include "services/budget_status.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<models::BudgetStatus> load_budget_statuses(database::Connection& connection,
                                                       const models::Date& as_of) {
  const auto budgets = repo::get_all_budgets(connection);
  // Past this return the loop runs at least once, so both bounds hold a date.
  if (budgets.empty()) return {};
  // Rows outside every period never count, so only the span of the periods
  // is read.
  std::optional<models::Date> first, last;
  for (const auto& b : budgets) {
    const auto [from, to] = budget_period(b, as_of);
    if (!first || from < *first) first = from;
    if (!last || to > *last) last = to;
  }
  const auto rows =
      repo::list_report_rows(connection, first, last, models::TransactionType::Expense);
  const auto categories = repo::get_all_categories(connection);
  return budget_statuses_from_rows(budgets, rows.rows, categories, as_of);
}

}  // namespace vk::services
