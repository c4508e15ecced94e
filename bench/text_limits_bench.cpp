// The store's check of each text's length, which every write of a record
// makes before anything is stored (a statement import makes one per row):
// a transaction as an import writes it, every text well within its limit.
#include <benchmark/benchmark.h>

#include "database/repository/text_limits.h"
#include "models/transaction.h"

namespace {

namespace repo = vk::database::repository;

vk::models::Transaction imported_row() {
  vk::models::Transaction t = vk::models::Transaction::create(
      "acc-0001", vk::models::TransactionType::Expense, *vk::models::Decimal::parse("12.34"),
      *vk::models::Date::from_ymd(2024, 6, 1), "CARD PAYMENT TO CORNER COFFEE SHOP 0423");
  t.payee = "Corner Coffee Shop";
  t.notes = "imported";
  t.imported_id = "FITID-000123456789";
  return t;
}

void BM_RequireTextLimits_Transaction(benchmark::State& state) {
  const vk::models::Transaction t = imported_row();
  for (auto _ : state) {
    repo::require_text_limits(t);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_RequireTextLimits_Transaction);

}  // namespace
