// The bodies of the three reports (their rows are in operations.h), so the
// same arguments give the same report on both roads. Each runs once under
// the connection lock and only reads. Failures: the store's DatabaseError from the first failing
// read; models::DecimalError when a sum leaves the range of money amounts; services::AnalysisError
// when a day of the period cannot be formed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "database/sqlite.h"
#include "models/date.h"
#include "services/reports.h"

namespace vk::commands {

// The expenses dated from `start` to `end`, both included (a missing bound
// sets none, so neither means the whole history), by active category,
// largest total first.
std::vector<services::SpendingByCategory> ops_get_spending_by_category(
    database::Connection& connection, const std::optional<models::Date>& start,
    const std::optional<models::Date>& end);

// The latest `months` calendar months (12 when not given) that have
// transactions, oldest first (0 gives none).
std::vector<services::MonthlyTrend> ops_get_monthly_trends(database::Connection& connection,
                                                           const std::optional<uint64_t>& months);

// Totals, lists by category and one balance per day from `start` to `end`
// (none when start is after end). The balance of a day is the combined
// balance of the active accounts at the end of that day, as their stored
// history gives it. A range longer than require_short_range allows is
// refused before anything is read.
services::CashFlowReport ops_get_cash_flow_report(database::Connection& connection,
                                                  const models::Date& start,
                                                  const models::Date& end);

}  // namespace vk::commands
