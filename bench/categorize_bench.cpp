// Automatic categorisation end to end: the command auto_categorize_transactions
// through the program's dispatcher and AppState (as the headless driver runs
// it) on a copy of the generated 100,000-transaction budget with every
// category cleared, so each iteration categorises every transaction it can.
// Clearing the categories again between iterations is not timed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "database/database.h"
#include "database/repository/bulk_write.h"

namespace {

namespace fs = std::filesystem;
using vk::commands::AppHandle;
using vk::commands::AppState;
using vk::commands::Dispatcher;
using vk::commands::Payload;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "vk-categorize-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void clear_categories(AppState& state) {
  state.database()->with_connection([](vk::database::Connection& c) {
    c.execute_batch("UPDATE transactions SET category_id = NULL");
  });
  state.database()->checkpoint();
}

void BM_AutoCategorizeAllUncategorised(benchmark::State& bench) {
  TempFolder folder;
  vk::bench::copy_generated_budget(folder.path());
  AppState state(vk::base::fixed_environment({{"VORNKETTLE_DATA_DIR", folder.path().string()}}));
  const Dispatcher dispatcher;
  const AppHandle app{&state, {}};
  if (!dispatcher.invoke(app, "init_app", Payload())->ok) {
    bench.SkipWithError("init_app failed");
    return;
  }

  // range(0): 0 never rebuilds the category index (as before the bulk path
  // existed), 1 always does.
  if (bench.range(0) == 0)
    vk::database::repository::set_bulk_rule({1e300, 1e300, std::numeric_limits<size_t>::max()});
  else
    vk::database::repository::set_bulk_rule({0.0, 0.0, 1});
  struct Reset {
    ~Reset() { vk::database::repository::set_bulk_rule({}); }
  } reset;
  uint64_t categorised = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    clear_categories(state);
    bench.ResumeTiming();
    auto reply = dispatcher.invoke(app, "auto_categorize_transactions", Payload());
    if (!reply || !reply->ok) {
      bench.SkipWithError("auto_categorize_transactions failed");
      return;
    }
    categorised = reply->value["total_categorized"].get<uint64_t>();
  }
  bench.counters["categorised"] = static_cast<double>(categorised);
  bench.counters["transactions/s"] = benchmark::Counter(
      static_cast<double>(vk::bench::kGeneratedTransactions) * bench.iterations(),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutoCategorizeAllUncategorised)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
