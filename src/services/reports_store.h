// The reports over the open store: each function loads what its report
// needs and hands it to reports.h. The caller holds the connection lock (run
// these inside Database::with_connection); store failures are the store's
// DatabaseError, money out of range models::DecimalError.
#pragma once

#include <cstdint>
#include <optional>

#include "database/sqlite.h"
#include "models/date.h"
#include "services/reports.h"

namespace vk::services {

// The expenses dated from `start` to `end` (a missing bound sets none),
// grouped by the active categories.
std::vector<SpendingByCategory> load_spending_by_category(database::Connection& connection,
                                                          const std::optional<models::Date>& start,
                                                          const std::optional<models::Date>& end);

// Every stored transaction, the latest `months` months that have rows.
std::vector<MonthlyTrend> load_monthly_trends(database::Connection& connection, uint64_t months);

// The report from `start` to `end`, opening at the combined balance of the
// active accounts at the start of `start`, so each day's balance is the
// real balance of that day. Loads the rows dated on or after `start`.
CashFlowReport load_cash_flow_report(database::Connection& connection, const models::Date& start,
                                     const models::Date& end);

}  // namespace vk::services
