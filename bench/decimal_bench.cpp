// Money amounts are parsed, summed and written on every row that crosses the
// store or the command interface; each step must stay far below a microsecond.
#include <benchmark/benchmark.h>

#include "models/decimal.h"

using vk::models::Decimal;

static void BM_DecimalParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Decimal::parse("-12345.67"));
}
BENCHMARK(BM_DecimalParse);

static void BM_DecimalAdd(benchmark::State& state) {
  Decimal a = *Decimal::parse("12345.67"), b = *Decimal::parse("-0.125");
  for (auto _ : state) {
    a = a + b;
    benchmark::DoNotOptimize(a);
    a = a - b;
  }
}
BENCHMARK(BM_DecimalAdd);

// The reports' sum: the same terms while they fit, and one that must give up
// decimals (85,000,000,000 beside an amount of 18 decimals).
static void BM_DecimalAddFitted(benchmark::State& state) {
  const bool gives_up = state.range(0) != 0;
  Decimal a = *Decimal::parse(gives_up ? "85000000000" : "12345.67");
  const Decimal b = *Decimal::parse(gives_up ? "0.000000000000000001" : "-0.125");
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.add_fitted(b));
    a = a.add_fitted(b).add_fitted(-b);
  }
}
BENCHMARK(BM_DecimalAddFitted)->Arg(0)->Arg(1);

static void BM_DecimalWrite(benchmark::State& state) {
  Decimal a = *Decimal::parse("-12345.67");
  for (auto _ : state) benchmark::DoNotOptimize(a.to_string());
}
BENCHMARK(BM_DecimalWrite);
