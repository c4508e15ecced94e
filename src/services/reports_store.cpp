#include "services/reports_store.h"

#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transaction_listing.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<SpendingByCategory> load_spending_by_category(database::Connection& connection,
                                                          const std::optional<models::Date>& start,
                                                          const std::optional<models::Date>& end) {
  models::TransactionFilter filter;
  filter.transaction_types = std::vector{models::TransactionType::Expense};
  filter.start_date = start;
  filter.end_date = end;
  const auto transactions = repo::get_transactions(connection, filter);
  const auto categories = repo::get_all_categories(connection);
  return calculate_spending_by_category(transactions, categories);
}

std::vector<MonthlyTrend> load_monthly_trends(database::Connection& connection, uint64_t months) {
  return calculate_monthly_trends(repo::get_transactions(connection, {}), months);
}

CashFlowReport load_cash_flow_report(database::Connection& connection, const models::Date& start,
                                     const models::Date& end) {
  // No upper bound: the rows after the period are what separates today's
  // balances from the balance on the first day.
  models::TransactionFilter filter;
  filter.start_date = start;
  const auto transactions = repo::get_transactions(connection, filter);
  const auto categories = repo::get_all_categories(connection);
  const auto accounts = repo::get_all_accounts(connection);
  return calculate_cash_flow(transactions, categories, start, end,
                             opening_balance(accounts, transactions, start));
}

}  // namespace vk::services
