/*
 * Reads what each report needs from the store and returns the row calculations' results unchanged.
 * The rows asked for differ: spending takes expenses between optional dates, trends the latest
 * months, and cash flow everything from its first day on.
 */
#include "services/reports_store.h"

#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/report_rows.h"

namespace vk::services {

namespace repo = database::repository;

std::vector<SpendingByCategory> load_spending_by_category(database::Connection& connection,
                                                          const std::optional<models::Date>& start,
                                                          const std::optional<models::Date>& end) {
  const auto rows =
      repo::list_report_rows(connection, start, end, models::TransactionType::Expense);
  const auto categories = repo::get_all_categories(connection);
  return spending_by_category_from_rows(rows.rows, categories);
}

std::vector<MonthlyTrend> load_monthly_trends(database::Connection& connection, uint64_t months) {
  // The same `months` goes to the query and to the calculation, so neither cuts shorter than the
  // other.
  return monthly_trends_from_rows(repo::list_latest_month_rows(connection, months).rows, months);
}

CashFlowReport load_cash_flow_report(database::Connection& connection, const models::Date& start,
                                     const models::Date& end) {
  // No upper bound: the rows after the period are what separates today's
  // balances from the balance on the first day.
  const auto rows = repo::list_report_rows(connection, start, std::nullopt);
  const auto categories = repo::get_all_categories(connection);
  const auto accounts = repo::get_all_accounts(connection);
  // `end` applies only here, where it limits the report's days after later movements have served
  // the opening balance.
  return account_cash_flow_from_rows(rows.rows, categories, start, end, accounts);
}

}  // namespace vk::services
