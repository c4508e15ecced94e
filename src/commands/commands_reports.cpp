// The report commands: spending by category, monthly trends and the cash
// flow. Each runs in the local-command frame; the work is the shared body of
// ops_reports.h. (The budget status is among the planning commands.)
#include <cstdint>
#include <optional>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_reports.h"

namespace vk::commands {

namespace local {

using database::Connection;

inline constexpr uint64_t kDefaultTrendMonths = 12;

std::vector<services::SpendingByCategory> get_spending_by_category(
    AppState& state, const std::optional<models::Date>& start,
    const std::optional<models::Date>& end) {
  return run_local(state,
                   [&](Connection& c) { return ops_get_spending_by_category(c, start, end); });
}

std::vector<services::MonthlyTrend> get_monthly_trends(AppState& state,
                                                       const std::optional<uint64_t>& months) {
  const uint64_t count = months.value_or(kDefaultTrendMonths);
  return run_local(state, [&](Connection& c) { return ops_get_monthly_trends(c, count); });
}

services::CashFlowReport get_cash_flow_report(AppState& state, const models::Date& start,
                                              const models::Date& end) {
  return run_local(state, [&](Connection& c) { return ops_get_cash_flow_report(c, start, end); });
}

}  // namespace local

CommandTable reports_commands() {
  return {
      sync_command<&local::get_spending_by_category>("get_spending_by_category", "startDate",
                                                     "endDate"),
      sync_command<&local::get_monthly_trends>("get_monthly_trends", "months"),
      sync_command<&local::get_cash_flow_report>("get_cash_flow_report", "startDate", "endDate"),
  };
}

}  // namespace vk::commands
