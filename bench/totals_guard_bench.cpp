// What the totals guard costs the writes made one at a time, on a copy of the
// generated budget (100,000 transactions): one create_transaction, one
// update_transaction of an amount, and a 13-budget template (13 ×
// create_budget, as the Budgets screen's template makes them), through the
// program's dispatcher and boundary_invoke as the window calls them.
//
// Each figure in three forms:
//   Kept   as built: the bound the store keeps answers;
//   Pass   the bound forgotten before every write, so each guarded write
//          makes the full pass over every stored amount (the cost before
//          the store kept a bound; for the template, forgotten before each
//          of its 13 writes);
//   Fresh  (template only) forgotten once before it, as for the first
//          writes after opening the budget;
// and, for the body alone, Floor: the create's body without the totals
// step at all (savepoint, insert, balance check), as the build before the
// guard ran it. Target: Kept within 1.1 × Floor for one create or update,
// the template within 50 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "commands/ops_money.h"
#include "database/repository/accounts_store.h"
#include "database/repository/savepoint.h"
#include "database/repository/totals_bound.h"
#include "database/repository/transactions_store.h"
#include "lib/program.h"

// A namespace of its own: the benchmarks are compiled in unity batches.
namespace totals_bench {

using namespace vk;
using commands::Payload;
using models::Json;
namespace repo = database::repository;

struct GuardedBudget {
  bench::GeneratedBudget budget;
  std::unique_ptr<commands::AppState> state;
  commands::AppHandle app;
  commands::Dispatcher dispatcher{lib::program_commands()};
  std::string account;
  std::string transaction;

  GuardedBudget()
      : budget(bench::copy_generated_budget(bench::default_budget_folder().parent_path() /
                                            "totals-bench-budget")) {
    state = std::make_unique<commands::AppState>(
        base::fixed_environment({{"VORNKETTLE_DATA_DIR", budget.database.parent_path().string()}}));
    lib::join_layers(*state);
    app = {state.get(), {}};
    call("init_app", Json::object());
    // The checking account: the one with the most rows, as a bank sync's.
    Json accounts = call("get_accounts", Json::object());
    account = accounts.at(0).at("id");
    for (const auto& a : accounts)
      if (a.at("account_type") == "checking") account = a.at("id");
    transaction = create(0).at("id");
  }

  Json call(const char* name, Json args) {
    auto reply = dispatcher.invoke(app, name, Payload::json(std::move(args)));
    if (!reply || !reply->ok)
      throw std::runtime_error(std::string(name) +
                               " failed: " + (reply ? reply->value.dump() : ""));
    return reply->value;
  }

  // An operation as the window sends it.
  Json boundary(const char* operation, Json args) {
    Json reply = call("boundary_invoke", {{"command", operation}, {"args", std::move(args)}});
    if (reply.at("status") != "ok") throw std::runtime_error(std::string(operation) + reply.dump());
    return reply.at("value");
  }

  Json create(int64_t n) {
    return boundary("create_transaction", {{"request",
                                            {{"account_id", account},
                                             {"transaction_type", "expense"},
                                             {"amount", std::to_string(n % 90 + 10) + ".25"},
                                             {"date", "2024-12-30"},
                                             {"description", "Bench coffee"}}}});
  }

  void forget_bound() {
    state->database()->with_connection([](database::Connection& c) { repo::drop_totals_bound(c); });
  }
};

GuardedBudget& program() {
  static GuardedBudget p;
  return p;
}

enum Mode { Kept, Pass, Fresh };

void BM_CreateTransaction(benchmark::State& state, Mode mode) {
  GuardedBudget& p = program();
  int64_t n = 0;
  for (auto _ : state) {
    if (mode == Pass) {
      state.PauseTiming();
      p.forget_bound();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(p.create(++n));
  }
}
BENCHMARK_CAPTURE(BM_CreateTransaction, Kept, Kept)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_CreateTransaction, Pass, Pass)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_UpdateTransactionAmount(benchmark::State& state, Mode mode) {
  GuardedBudget& p = program();
  int64_t n = 0;
  for (auto _ : state) {
    if (mode == Pass) {
      state.PauseTiming();
      p.forget_bound();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(p.boundary(
        "update_transaction",
        {{"request", {{"id", p.transaction}, {"amount", std::to_string(++n % 90 + 10) + ".50"}}}}));
  }
}
BENCHMARK_CAPTURE(BM_UpdateTransactionAmount, Kept, Kept)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_UpdateTransactionAmount, Pass, Pass)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_BudgetTemplate13(benchmark::State& state, Mode mode) {
  GuardedBudget& p = program();
  for (auto _ : state) {
    if (mode == Fresh) {
      state.PauseTiming();
      p.forget_bound();
      state.ResumeTiming();
    }
    for (int i = 0; i < 13; ++i) {
      if (mode == Pass) {
        state.PauseTiming();
        p.forget_bound();
        state.ResumeTiming();
      }
      benchmark::DoNotOptimize(p.boundary("create_budget", {{"request",
                                                             {{"name", "Template"},
                                                              {"category_id", "cat_expense_dining"},
                                                              {"amount", "250.00"},
                                                              {"period", "monthly"},
                                                              {"start_date", "2025-01-01"}}}}));
    }
  }
}
BENCHMARK_CAPTURE(BM_BudgetTemplate13, Kept, Kept)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_BudgetTemplate13, Fresh, Fresh)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_BudgetTemplate13, Pass, Pass)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The create's body alone on the store, as built and without the totals
// step: what the guard adds, without the dispatcher and the boundary.
void BM_CreateBody(benchmark::State& state, bool totals) {
  GuardedBudget& p = program();
  int64_t n = 0;
  for (auto _ : state) {
    p.state->database()->with_connection([&](database::Connection& c) {
      models::CreateTransactionRequest r;
      r.account_id = p.account;
      r.transaction_type = models::TransactionType::Expense;
      r.amount = *models::Decimal::parse(std::to_string(++n % 90 + 10) + ".75");
      r.date = *models::Date::from_ymd(2024, 12, 30);
      r.description = "Bench tea";
      if (totals) {
        benchmark::DoNotOptimize(commands::ops_create_transaction(c, std::move(r)));
        return;
      }
      const auto t = models::Transaction::from_request(std::move(r));
      repo::Savepoint unit(c, "create_transaction");
      repo::create_transaction(c, t);
      repo::require_readable_balance(c, t.account_id);
      unit.release();
    });
  }
}
BENCHMARK_CAPTURE(BM_CreateBody, Kept, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_CreateBody, Floor, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace totals_bench
