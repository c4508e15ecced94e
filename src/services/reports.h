// Reports: read-only views of the budget's money movements, computed from
// records the caller has loaded. Nothing here touches the store, a file or
// the clock, and nothing is kept between calls.
//
// Common rules:
//  - Split parents (is_split) never count: their parts carry the money, as in
//    the account balances, so counting both would count it twice.
//  - Sums keep the larger scale of their terms (10.50 + 2.5 is 13.00); a sum
//    over nothing is 0. Only when a sum's integer part needs the room does it
//    give up its smallest decimals (Decimal::add_fitted), so one amount of 18
//    decimals beside ordinary ones in other accounts does not stop a report.
//    A sum whose integer part leaves the range of money amounts throws
//    models::DecimalError; no figure is ever wrapped.
//  - Percentages are unrounded doubles on a 0..100 scale; a share of a zero
//    total is 0.
//  - Each report is one pass over the rows plus a stable sort of the groups.
//    Groups of equal sort key come out in the order their first row was met.
//
// Each calculation has a *_from_rows form over the lean rows of the store's
// report listing (database/repository/report_rows.h) that gives the same
// result for the same rows: the store-reading forms in reports_store.h use
// those.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/repository/report_rows.h"
#include "models/account.h"
#include "models/category.h"
#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"
#include "models/transaction.h"

namespace vk::services {

// The money of one category within a list of transactions.
struct SpendingByCategory {
  std::string category_id;  // or "uncategorized"
  std::string category_name;
  std::string category_color;
  models::Decimal total;
  double percentage = 0;
  uint64_t transaction_count = 0;

  static const models::FieldTable<SpendingByCategory>& fields();
};

// The money of one calendar month.
struct MonthlyTrend {
  std::string month;  // "Jan" .. "Dec"
  int32_t year = 0;
  models::Decimal income;
  models::Decimal expenses;
  models::Decimal net;  // income - expenses

  static const models::FieldTable<MonthlyTrend>& fields();
};

// One day of a cash-flow report; balance is the figure after that day.
struct DailyBalance {
  models::Date date;
  models::Decimal balance;
  models::Decimal income;
  models::Decimal expenses;

  static const models::FieldTable<DailyBalance>& fields();
};

struct CashFlowReport {
  models::Date period_start;
  models::Date period_end;
  models::Decimal total_income;
  models::Decimal total_expenses;
  models::Decimal net_cash_flow;
  std::vector<SpendingByCategory> income_by_category;
  std::vector<SpendingByCategory> expenses_by_category;
  std::vector<DailyBalance> daily_balances;

  static const models::FieldTable<CashFlowReport>& fields();
};

inline constexpr std::string_view kUncategorizedId = "uncategorized";
inline constexpr std::string_view kUncategorizedName = "Uncategorized";
inline constexpr std::string_view kUnknownCategoryName = "Unknown";
inline constexpr std::string_view kFallbackCategoryColor = "#6b7280";

// "Jan" -> 1 ... "Dec" -> 12, exact and case-sensitive; anything else 0.
uint32_t month_to_num(std::string_view month);

// The expense rows grouped by category id (no id: "uncategorized"), largest
// total first. A category id not among `categories` keeps its id and is
// named "Unknown"; names and colours of known ones are copied.
std::vector<SpendingByCategory> calculate_spending_by_category(
    const std::vector<models::Transaction>& transactions,
    const std::vector<models::Category>& categories);
std::vector<SpendingByCategory> spending_by_category_from_rows(
    const std::vector<database::repository::ReportRow>& rows,
    const std::vector<models::Category>& categories);

// Income, expenses and net per calendar month that has any row (a month of
// transfers only is listed with zeros), oldest first, keeping only the
// latest `months` of them. Months without rows are not filled in.
std::vector<MonthlyTrend> calculate_monthly_trends(
    const std::vector<models::Transaction>& transactions, uint64_t months);
std::vector<MonthlyTrend> monthly_trends_from_rows(
    const std::vector<database::repository::ReportRow>& rows, uint64_t months);

// Totals, per-category lists and one balance per day from `start` to `end`
// (both included; none when start > end) for the rows dated in the period;
// rows outside it are ignored. `opening` is the balance before `start`;
// each day adds its income and subtracts its expenses; transfers move
// neither the totals nor the balances.
CashFlowReport calculate_cash_flow(const std::vector<models::Transaction>& transactions,
                                   const std::vector<models::Category>& categories,
                                   const models::Date& start, const models::Date& end,
                                   const models::Decimal& opening);

// The same report for the combined balance of `accounts`: it opens at
// opening_balance(accounts, ...) and each day's balance moves by the signed
// movements (below) of those accounts' rows of that day, transfers
// included, so it is their real balance at the end of each day even when
// money moves to or from an account outside them. Totals, lists and the
// days' income and expenses are those of calculate_cash_flow. The rows must
// be as opening_balance asks (at least every row from `start` on).
CashFlowReport calculate_account_cash_flow(const std::vector<models::Transaction>& transactions,
                                           const std::vector<models::Category>& categories,
                                           const models::Date& start, const models::Date& end,
                                           const std::vector<models::Account>& accounts);
CashFlowReport account_cash_flow_from_rows(const std::vector<database::repository::ReportRow>& rows,
                                           const std::vector<models::Category>& categories,
                                           const models::Date& start, const models::Date& end,
                                           const std::vector<models::Account>& accounts);

// The combined balance of `accounts` at the start of `start`: their current
// (derived) balances less the signed movements of their transactions dated
// on or after `start`. `transactions` must hold at least every such row of
// those accounts; rows of other accounts and earlier rows are ignored. The
// signed movement is the balances' own rule: income adds, expense
// subtracts, a transfer adds when its description begins with
// "Transfer from", subtracts when it begins with "Transfer to", and is
// otherwise nothing; split parents count nothing.
models::Decimal opening_balance(const std::vector<models::Account>& accounts,
                                const std::vector<models::Transaction>& transactions,
                                const models::Date& start);

// One transaction's effect on its account's balance, by the rule above.
models::Decimal signed_movement(const models::Transaction& transaction);
models::Decimal signed_movement(const database::repository::ReportRow& row);

}  // namespace vk::services
