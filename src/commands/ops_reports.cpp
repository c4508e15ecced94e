/*
 * Settles the arguments of each report, by a default or a range check, and leaves the reading and
 * adding up to the loaders of the reports store. No state is kept between calls.
 */
#include "commands/ops_reports.h"

#include "commands/refusal.h"
#include "services/reports_store.h"

namespace vk::commands {

std::vector<services::SpendingByCategory> ops_get_spending_by_category(
    database::Connection& connection, const std::optional<models::Date>& start,
    const std::optional<models::Date>& end) {
  return services::load_spending_by_category(connection, start, end);
}

namespace {
inline constexpr uint64_t kDefaultTrendMonths = 12;
}

std::vector<services::MonthlyTrend> ops_get_monthly_trends(database::Connection& connection,
                                                           const std::optional<uint64_t>& months) {
  // Only a missing count becomes 12; an explicit 0 is passed on as 0.
  return services::load_monthly_trends(connection, months.value_or(kDefaultTrendMonths));
}

services::CashFlowReport ops_get_cash_flow_report(database::Connection& connection,
                                                  const models::Date& start,
                                                  const models::Date& end) {
  // Throws for a refused range, so it has to stay ahead of the load.
  require_short_range(start, end);
  return services::load_cash_flow_report(connection, start, end);
}

}  // namespace vk::commands
