// The reports over the open store: each function loads the lean rows its
// report needs (only its period, only the columns it reads) and hands them
// to reports.h; the figures are those of the same report over the full
// transaction listing. The caller holds the connection lock (run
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

// The latest `months` months that have rows, read from the rows of those
// months only (and the date index for the rest).
std::vector<MonthlyTrend> load_monthly_trends(database::Connection& connection, uint64_t months);

// The report from `start` to `end` for the combined balance of the active
// accounts (calculate_account_cash_flow), so each day's balance is their
// real balance of that day. Loads the rows dated on or after `start`.
CashFlowReport load_cash_flow_report(database::Connection& connection, const models::Date& start,
                                     const models::Date& end);

}  // namespace vk::services
