// Recurring detection over 100,000 transactions must stay under 500 ms: a
// few hundred monthly and weekly payees among one-off purchases whose
// descriptions carry receipt numbers, capitals and a little non-ASCII text.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "models/transaction.h"
#include "services/recurring_detector.h"

namespace {

using namespace vk;

const std::vector<models::Transaction>& transactions() {
  static const std::vector<models::Transaction> all = [] {
    std::mt19937 rng(5);
    std::vector<models::Transaction> out;
    out.reserve(100000);
    const auto start = *models::Date::from_ymd(2020, 1, 1);
    // 300 payees: monthly for five years, or weekly for a year and a half.
    for (int p = 0; p < 300 && out.size() < 100000; ++p) {
      const bool weekly = p % 3 == 0;
      const int step = weekly ? 7 : 30;
      const int count = weekly ? 78 : 60;
      for (int k = 0; k < count; ++k) {
        auto d = *start.add_days(k * step + static_cast<int>(rng() % 3));
        out.push_back(models::Transaction::create(
            "acc", models::TransactionType::Expense, models::Decimal(999 + rng() % 50, 2, false), d,
            (p % 7 == 0 ? "CAFÉ MÜNCHEN " : "SERVICE PAYEE ") + std::to_string(p) + " #" +
                std::to_string(rng() % 100000)));
      }
    }
    while (out.size() < 100000) {
      auto d = *start.add_days(rng() % 1826);
      out.push_back(models::Transaction::create(
          "acc", models::TransactionType::Expense, models::Decimal(rng() % 100000, 2, false), d,
          "POS PURCHASE STORE " + std::to_string(rng() % 20000) + " REF " + std::to_string(rng())));
    }
    return out;
  }();
  return all;
}

void BM_DetectRecurring(benchmark::State& state) {
  const auto& all = transactions();
  for (auto _ : state) benchmark::DoNotOptimize(services::detect_recurring_transactions(all));
}
BENCHMARK(BM_DetectRecurring)->Unit(benchmark::kMillisecond);

}  // namespace
