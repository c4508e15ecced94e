#include "services/budget_status_store.h"

#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transaction_listing.h"
#include "services/budget_status.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<models::BudgetStatus> load_budget_statuses(database::Connection& connection,
                                                       const models::Date& as_of) {
  const auto budgets = repo::get_all_budgets(connection);
  if (budgets.empty()) return {};
  // Rows outside every period never count, so only the span of the periods
  // is read.
  models::TransactionFilter filter;
  filter.transaction_types = std::vector{models::TransactionType::Expense};
  for (const auto& b : budgets) {
    const auto [first, last] = budget_period(b, as_of);
    if (!filter.start_date || first < *filter.start_date) filter.start_date = first;
    if (!filter.end_date || last > *filter.end_date) filter.end_date = last;
  }
  const auto transactions = repo::get_transactions(connection, filter);
  const auto categories = repo::get_all_categories(connection);
  return calculate_budget_statuses(budgets, transactions, categories, as_of);
}

}  // namespace vk::services
