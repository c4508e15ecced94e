// The reports and budget status over five years of 100,000 transactions:
// each report must stay under 100 ms, thirty budgets under 50 ms.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "base/process_tuning.h"
#include "budget_generator.h"
#include "database/repository/accounts_store.h"
#include "database/repository/report_rows.h"
#include "database/sqlite.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/transaction.h"
#include "services/budget_status.h"
#include "services/reports.h"

namespace {

using namespace vk;

// Input for the four in-memory benchmarks below. They share one instance and read it through a
// const reference, so no run can change what the next one measures.
struct Data {
  std::vector<models::Transaction> transactions;
  std::vector<models::Category> categories;
  std::vector<models::Budget> budgets;
  models::Date start = *models::Date::from_ymd(2020, 1, 1);
  models::Date end = *models::Date::from_ymd(2024, 12, 31);
};

// Built on the first call and kept until the process ends. Each benchmark calls it before its
// timed loop, so generating the rows is never part of a figure.
const Data& data() {
  static const Data d = [] {
    Data d;
    // A fixed seed repeats the same sequence of draws on every run, which keeps figures
    // comparable.
    std::mt19937 rng(11);
    for (int i = 0; i < 40; ++i)
      d.categories.push_back(models::Category::create("Category " + std::to_string(i),
                                                      models::CategoryType::Expense, "#123456"));
    // The + 1 makes the last day reachable: the two dates are 1826 days apart, so span is 1827 and
    // the offsets drawn below run from 0 (start) to 1826 (end).
    const int64_t span = d.start.days_until(d.end) + 1;
    d.transactions.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
      // The second draw happens only when the first is not income, so the shares are about 10%
      // income, 4.5% transfers (a twentieth of the remaining 90%) and 85.5% expenses.
      auto type = rng() % 10 == 0   ? models::TransactionType::Income
                  : rng() % 20 == 0 ? models::TransactionType::Transfer
                                    : models::TransactionType::Expense;
      models::Decimal amount(rng() % 500000, 2, false);
      auto t = models::Transaction::create("acc-" + std::to_string(rng() % 4), type, amount,
                                           *d.start.add_days(rng() % span), "Purchase");
      // About one row in eight is given no category here. The others get one whatever their type,
      // so income and transfers carry expense categories too.
      if (rng() % 8 != 0) t.category_id = d.categories[rng() % d.categories.size()].id;
      d.transactions.push_back(std::move(t));
    }
    const models::BudgetPeriod periods[] = {
        models::BudgetPeriod::Weekly, models::BudgetPeriod::Biweekly, models::BudgetPeriod::Monthly,
        models::BudgetPeriod::Quarterly, models::BudgetPeriod::Yearly};
    // Indexing categories by i needs at least 30 of them; 40 are made, so the last ten have no
    // budget. i % 5 gives each period six budgets.
    for (int i = 0; i < 30; ++i)
      d.budgets.push_back(models::Budget::create(
          "Budget", d.categories[i].id, *models::Decimal::parse("400"), periods[i % 5], d.start));
    return d;
  }();
  return d;
}

void BM_SpendingByCategory(benchmark::State& state) {
  const auto& d = data();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        services::calculate_spending_by_category(d.transactions, d.categories));
}
BENCHMARK(BM_SpendingByCategory)->Unit(benchmark::kMillisecond);

void BM_MonthlyTrends(benchmark::State& state) {
  const auto& d = data();
  // 60 months match the five years of data.
  for (auto _ : state)
    benchmark::DoNotOptimize(services::calculate_monthly_trends(d.transactions, 60));
}
BENCHMARK(BM_MonthlyTrends)->Unit(benchmark::kMillisecond);

// The range runs from the first to the last date the rows can have, so no row falls outside it.
void BM_CashFlowFiveYears(benchmark::State& state) {
  const auto& d = data();
  const auto opening = *models::Decimal::parse("1000");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        services::calculate_cash_flow(d.transactions, d.categories, d.start, d.end, opening));
}
BENCHMARK(BM_CashFlowFiveYears)->Unit(benchmark::kMillisecond);

// One iteration computes all thirty statuses in a single call, so the time is for the whole set,
// not for one budget.
void BM_ThirtyBudgetStatuses(benchmark::State& state) {
  const auto& d = data();
  const auto as_of = *models::Date::from_ymd(2024, 6, 15);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        services::calculate_budget_statuses(d.budgets, d.transactions, d.categories, as_of));
}
BENCHMARK(BM_ThirtyBudgetStatuses)->Unit(benchmark::kMillisecond);

}  // namespace

// The lean listing the report commands read, on the generated budget: the
// store's part of each report.
namespace {

// The order of the members matters: connection is initialised from budget.database, so budget must
// be declared first.
struct StoreData {
  bench::GeneratedBudget budget = bench::ensure_generated_budget();
  database::Connection connection = database::Connection::open(budget.database);
};

// Opened once, on first use, and shared by the benchmarks below, so they all read through the same
// connection.
StoreData& store() {
  static StoreData s;
  return s;
}

void BM_ReportRows_FiveYears(benchmark::State& state) {
  auto& s = store();
  size_t n = 0;
  for (auto _ : state) {
    // rows lives inside the loop body, so freeing the listing is timed along with reading it.
    auto rows =
        database::repository::list_report_rows(s.connection, s.budget.first_day, s.budget.last_day);
    n = rows.rows.size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(n);
}
BENCHMARK(BM_ReportRows_FiveYears)->Unit(benchmark::kMillisecond);

// The same read after a rest in which the window hands the allocator's free
// memory back (base/process_tuning.h): /1 hands it back before every read,
// /0 never. The difference is what faulting the read's pages in again costs
// the first long read after a rest (Reports' All Time lists every row).
void BM_ReportRows_FiveYearsAfterRest(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state) {
    if (state.range(0) == 1) {
      // Only the release is left out of the timing; the page faults it causes fall in the read
      // that follows, which is timed.
      state.PauseTiming();
      base::release_free_memory();
      state.ResumeTiming();
    }
    auto rows =
        database::repository::list_report_rows(s.connection, s.budget.first_day, s.budget.last_day);
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReportRows_FiveYearsAfterRest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LatestMonthRows_OneMonth(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state)
    benchmark::DoNotOptimize(database::repository::list_latest_month_rows(s.connection, 1));
}
BENCHMARK(BM_LatestMonthRows_OneMonth)->Unit(benchmark::kMillisecond);

// The budget and the connection are ready before the loop, so only the accounts query and freeing
// its result are timed.
void BM_AllAccountBalances(benchmark::State& state) {
  auto& s = store();
  for (auto _ : state)
    benchmark::DoNotOptimize(database::repository::get_all_accounts(s.connection));
}
BENCHMARK(BM_AllAccountBalances)->Unit(benchmark::kMillisecond);

}  // namespace
