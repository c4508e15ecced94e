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

static void BM_DecimalWrite(benchmark::State& state) {
  Decimal a = *Decimal::parse("-12345.67");
  for (auto _ : state) benchmark::DoNotOptimize(a.to_string());
}
BENCHMARK(BM_DecimalWrite);
