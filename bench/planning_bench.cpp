// The report, budget-status and detection commands end to end, through the
// program's dispatcher and the local-command frame, on the generated budget
// (100,000 transactions over five years, 30 budgets). Targets: each report
// under 100 ms over the five years and under 10 ms over one month, the
// status of all 30 budgets under 50 ms, detection under 500 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"

namespace {

using namespace vk;
using commands::Payload;
using models::Json;

struct Program {
  bench::GeneratedBudget budget;
  std::unique_ptr<commands::AppState> state;
  commands::AppHandle app;
  commands::Dispatcher dispatcher;

  // A copy of its own: other benchmarks keep the shared budget open, and
  // opening takes the database's lock file.
  Program()
      : budget(bench::copy_generated_budget(bench::default_budget_folder().parent_path() /
                                            "planning-bench-budget")) {
    state = std::make_unique<commands::AppState>(
        base::fixed_environment({{"VORNKETTLE_DATA_DIR", budget.database.parent_path().string()}}));
    app = {state.get(), {}};
    call("init_app", Json::object());
  }

  // The reply's size in elements, failing the benchmark run on an error.
  size_t call(const char* name, Json args) {
    auto reply = dispatcher.invoke(app, name, Payload::json(std::move(args)));
    if (!reply || !reply->ok)
      throw std::runtime_error(std::string(name) +
                               " failed: " + (reply ? reply->value.dump() : ""));
    return reply->value.size();
  }
};

Program& program() {
  static Program p;
  return p;
}

void run(benchmark::State& state, const char* command, Json args) {
  Program& p = program();
  size_t size = 0;
  for (auto _ : state) {
    size = p.call(command, args);
    benchmark::DoNotOptimize(size);
  }
  state.counters["reply_items"] = static_cast<double>(size);
}

Json whole_period() {
  const auto& b = program().budget;
  return {{"startDate", b.first_day.to_string()}, {"endDate", b.last_day.to_string()}};
}

// The last month of the history: the month a user looks at most.
Json last_month() {
  const auto& b = program().budget;
  const auto first = *models::Date::from_ymd(b.last_day.year(), b.last_day.month(), 1);
  return {{"startDate", first.to_string()}, {"endDate", b.last_day.to_string()}};
}

void BM_SpendingByCategory_FiveYears(benchmark::State& s) {
  run(s, "get_spending_by_category", whole_period());
}
void BM_SpendingByCategory_OneMonth(benchmark::State& s) {
  run(s, "get_spending_by_category", last_month());
}
void BM_MonthlyTrends_FiveYears(benchmark::State& s) {
  run(s, "get_monthly_trends", {{"months", 60}});
}
void BM_MonthlyTrends_OneMonth(benchmark::State& s) {
  run(s, "get_monthly_trends", {{"months", 1}});
}
void BM_CashFlow_FiveYears(benchmark::State& s) { run(s, "get_cash_flow_report", whole_period()); }
void BM_CashFlow_OneMonth(benchmark::State& s) { run(s, "get_cash_flow_report", last_month()); }
void BM_BudgetStatus_All30(benchmark::State& s) {
  run(s, "get_budget_status", {{"asOfDate", program().budget.last_day.to_string()}});
}
void BM_DetectRecurringPatterns(benchmark::State& s) {
  run(s, "detect_recurring_patterns", Json::object());
}

BENCHMARK(BM_SpendingByCategory_FiveYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpendingByCategory_OneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthlyTrends_FiveYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonthlyTrends_OneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashFlow_FiveYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CashFlow_OneMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BudgetStatus_All30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectRecurringPatterns)->Unit(benchmark::kMillisecond);

}  // namespace
