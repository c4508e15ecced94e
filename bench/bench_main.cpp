// The benchmarks' main: the process tuned as every program of ours is
// (base/process_tuning.h), then Google Benchmark's own main.
#include <benchmark/benchmark.h>

#include "base/process_tuning.h"

int main(int argc, char** argv) {
  vk::base::tune_process_memory();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
