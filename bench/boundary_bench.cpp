// What the operation boundary adds to a read: the same question asked as the
// local command and as boundary_invoke, end to end through vk-invoke (one
// driver process for the whole run, one JSON line out and one back per
// call), on a copy of the generated budget. The boundary should add
// bookkeeping, not work: each boundary figure at most 1.5 times its local
// one. The work happens in the driver process, so the figures are wall
// time.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "budget_generator.h"
#include "models/record_codec.h"

namespace {

using namespace vk;
using models::Json;

std::filesystem::path invoke_program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tools" / "vk-invoke";
}

// One vk-invoke process on its own copy of the budget, spoken to by lines.
class Driver {
 public:
  Driver()
      : budget_(bench::copy_generated_budget(bench::default_budget_folder().parent_path() /
                                             "boundary-bench-budget")) {
    int to_child[2], from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe failed");
    const std::string program = invoke_program().string();
    const std::string data_dir = "VORNKETTLE_DATA_DIR=" + budget_.database.parent_path().string();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      ::putenv(const_cast<char*>(data_dir.c_str()));
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
    call("init_app", Json::object());
  }

  ~Driver() {
    std::fclose(in_);
    std::fclose(out_);
    ::waitpid(pid_, nullptr, 0);
  }

  // The reply line's length; a command error or a boundary refusal stops
  // the benchmark run.
  size_t call(const std::string& command, const Json& args) {
    const std::string line = Json{{"command", command}, {"args", args}}.dump() + "\n";
    if (std::fputs(line.c_str(), in_) < 0 || std::fflush(in_) != 0)
      throw std::runtime_error("vk-invoke stopped reading");
    reply_.clear();
    char chunk[1 << 16];
    while (std::fgets(chunk, sizeof chunk, out_) != nullptr) {
      reply_ += chunk;
      if (!reply_.empty() && reply_.back() == '\n') break;
    }
    if (reply_.rfind("{\"ok\":", 0) != 0 || reply_.find("\"status\":\"err\"") != std::string::npos)
      throw std::runtime_error(command + " failed: " + reply_.substr(0, 300));
    return reply_.size();
  }

  const bench::GeneratedBudget& budget() const { return budget_; }

 private:
  bench::GeneratedBudget budget_;
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  std::string reply_;
};

Driver& driver() {
  static Driver d;
  return d;
}

void run(benchmark::State& state, const std::string& command, const Json& args) {
  Driver& d = driver();
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = d.call(command, args);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void run_boundary(benchmark::State& state, const std::string& operation, const Json& args) {
  run(state, "boundary_invoke", Json{{"command", operation}, {"args", args}});
}

Json last_month_filter() {
  const auto& b = driver().budget();
  const auto first = *models::Date::from_ymd(b.last_day.year(), b.last_day.month(), 1);
  return {{"start_date", first.to_string()}, {"end_date", b.last_day.to_string()}};
}

Json as_of_last_day() { return {{"asOfDate", driver().budget().last_day.to_string()}}; }

void BM_Local_GetAccounts(benchmark::State& s) { run(s, "get_accounts", Json::object()); }
void BM_Boundary_GetAccounts(benchmark::State& s) {
  run_boundary(s, "get_accounts", Json::object());
}

void BM_Local_GetTransactions_OneMonth(benchmark::State& s) {
  run(s, "get_transactions", {{"filter", last_month_filter()}});
}
void BM_Boundary_GetTransactions_OneMonth(benchmark::State& s) {
  run_boundary(s, "get_transactions", {{"filter", last_month_filter()}});
}

void BM_Local_GetBudgetStatus(benchmark::State& s) {
  run(s, "get_budget_status", as_of_last_day());
}
void BM_Boundary_GetBudgetStatus(benchmark::State& s) {
  run_boundary(s, "get_budget_status", as_of_last_day());
}

BENCHMARK(BM_Local_GetAccounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Boundary_GetAccounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Local_GetTransactions_OneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Boundary_GetTransactions_OneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Local_GetBudgetStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Boundary_GetBudgetStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
