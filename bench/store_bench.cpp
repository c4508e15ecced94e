// The store's reads over the generated benchmark budget (100,000
// transactions over five years, 10 accounts): one month by filter, every
// transaction, the search text over every transaction, and the balances of
// all accounts.
#include <benchmark/benchmark.h>

#include <memory>

#include "budget_generator.h"
#include "database/database.h"
#include "database/repository/accounts_store.h"
#include "database/repository/transaction_listing.h"

namespace {

using vk::database::Connection;
using vk::database::Database;
namespace repo = vk::database::repository;

// One open budget for the whole run (opening takes the lock file).
Database& budget() {
  static std::unique_ptr<Database> db = [] {
    auto generated = vk::bench::ensure_generated_budget();
    return std::make_unique<Database>(generated.database);
  }();
  return *db;
}

void list(benchmark::State& state, const vk::models::TransactionFilter& filter) {
  Database& db = budget();
  size_t rows = 0;
  for (auto _ : state) {
    db.with_connection([&](Connection& c) {
      auto list = repo::get_transactions(c, filter);
      rows = list.size();
      benchmark::DoNotOptimize(list.data());
    });
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_ListOneMonth(benchmark::State& state) {
  vk::models::TransactionFilter f;
  f.start_date = vk::models::Date::from_ymd(2024, 6, 1);
  f.end_date = vk::models::Date::from_ymd(2024, 6, 30);
  list(state, f);
}
BENCHMARK(BM_ListOneMonth)->Unit(benchmark::kMillisecond);

void BM_ListAll(benchmark::State& state) { list(state, {}); }
BENCHMARK(BM_ListAll)->Unit(benchmark::kMillisecond);

void BM_SearchAll(benchmark::State& state) {
  vk::models::TransactionFilter f;
  f.search_text = "Coffee";
  list(state, f);
}
BENCHMARK(BM_SearchAll)->Unit(benchmark::kMillisecond);

void BM_SearchAllNonAscii(benchmark::State& state) {
  vk::models::TransactionFilter f;
  f.search_text = "ZÜRICH";
  list(state, f);
}
BENCHMARK(BM_SearchAllNonAscii)->Unit(benchmark::kMillisecond);

// The accounts with their balances. `fresh`: as after any change, a new
// pass over the transactions; otherwise the sums kept from the last pass.
void balances(benchmark::State& state, bool fresh) {
  Database& db = budget();
  size_t accounts = 0;
  for (auto _ : state) {
    db.with_connection([&](Connection& c) {
      if (fresh) c.memo(repo::kAllBalancesMemo).reset();
      auto list = repo::get_all_accounts(c);
      accounts = list.size();
      benchmark::DoNotOptimize(list.data());
    });
  }
  state.counters["accounts"] = static_cast<double>(accounts);
}
void BM_BalancesOfAllAccounts(benchmark::State& state) { balances(state, true); }
void BM_BalancesOfAllAccounts_Kept(benchmark::State& state) { balances(state, false); }
BENCHMARK(BM_BalancesOfAllAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BalancesOfAllAccounts_Kept)->Unit(benchmark::kMillisecond);

}  // namespace
