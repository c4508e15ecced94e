// Two instances on one machine, each an AppState with the whole program's
// dispatcher: the host on a copy of the generated budget, sharing on
// 127.0.0.1, and a joined computer signed in to it. Each read is asked as
// boundary_invoke on the joined computer (routed to the host over TLS)
// and as boundary_invoke on the host itself; the routed call should cost at
// most 2.5 times the host's own. BM_NudgeReachesJoiner times a write on the
// host until the joined computer's news-nudge callback runs (target: at most
// 200 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "boundary/local_boundary.h"
#include "budget_generator.h"
#include "commands/json_values.h"
#include "models/record_codec.h"
#include "program_instance.h"

namespace {

using namespace vk;
using models::Json;
using Instance = bench::ProgramInstance;

struct Pair {
  bench::GeneratedBudget budget;
  Instance host;
  Instance joiner;

  static std::filesystem::path joiner_dir() {
    auto dir = bench::default_budget_folder().parent_path() / "sharing-bench-joiner";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
  }

  Pair()
      : budget(bench::copy_generated_budget(bench::default_budget_folder().parent_path() /
                                            "sharing-bench-host")),
        host(budget.database.parent_path()),
        joiner(joiner_dir()) {
    host.ok("init_app");
    joiner.ok("init_app");
    const uint16_t port = vk::testing::free_loopback_port();
    host.ok("start_hosting", Json{{"port", port}});
    host.op("create_user", Json{{"login", "bench"},
                                {"displayName", "Bench"},
                                {"password", "Bench1234"},
                                {"isOwner", true},
                                {"grants", Json::object()}});
    const std::string code = host.ok("open_pairing").get<std::string>();
    joiner.ok("pair_with_host", Json{{"request",
                                      {{"address", "127.0.0.1:" + std::to_string(port)},
                                       {"code", code},
                                       {"label", "Bench computer"}}}});
    joiner.ok("connect_to_host",
              Json{{"request", {{"login", "bench"}, {"password", "Bench1234"}}}});
  }
};

Pair& pair() {
  static Pair* p = [] {
    ::setenv("VORNKETTLE_NO_KEYCHAIN", "1", 1);
    return new Pair();
  }();
  return *p;
}

Json last_month_filter() {
  const auto& b = pair().budget;
  const auto first = *models::Date::from_ymd(b.last_day.year(), b.last_day.month(), 1);
  return {{"filter", {{"start_date", first.to_string()}, {"end_date", b.last_day.to_string()}}}};
}
Json as_of_last_day() { return {{"asOfDate", pair().budget.last_day.to_string()}}; }

void run(benchmark::State& state, Instance& who, const std::string& op, const Json& args) {
  models::OrderedJson value;
  for (auto _ : state) value = who.op(op, args);
  state.counters["items"] = static_cast<double>(commands::tree_of(value).size());
}

void BM_HostOwn_GetAccounts(benchmark::State& s) {
  run(s, pair().host, "get_accounts", Json(nullptr));
}
void BM_Router_GetAccounts(benchmark::State& s) {
  run(s, pair().joiner, "get_accounts", Json(nullptr));
}
void BM_HostOwn_GetTransactions_OneMonth(benchmark::State& s) {
  run(s, pair().host, "get_transactions", last_month_filter());
}
void BM_Router_GetTransactions_OneMonth(benchmark::State& s) {
  run(s, pair().joiner, "get_transactions", last_month_filter());
}
void BM_HostOwn_GetBudgetStatus(benchmark::State& s) {
  run(s, pair().host, "get_budget_status", as_of_last_day());
}
void BM_Router_GetBudgetStatus(benchmark::State& s) {
  run(s, pair().joiner, "get_budget_status", as_of_last_day());
}

// A write on the host (a new category: it changes none of the reads above)
// until the joined computer's nudge callback runs.
void BM_NudgeReachesJoiner(benchmark::State& s) {
  Pair& p = pair();
  auto& news = boundary::local_boundary(p.host.state()).shared_state->news();
  int n = 0;
  for (auto _ : s) {
    const uint64_t seq = news.current_mark().seq;
    const auto t0 = std::chrono::steady_clock::now();
    p.host.op("create_category", Json{{"request",
                                       {{"name", "Bench " + std::to_string(++n)},
                                        {"category_type", "expense"},
                                        {"color", "#336699"},
                                        {"icon", nullptr},
                                        {"parent_id", nullptr}}}});
    const auto heard = p.joiner.heard_past(seq);
    s.SetIterationTime(std::chrono::duration<double>(heard - t0).count());
  }
}

BENCHMARK(BM_HostOwn_GetAccounts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetAccounts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostOwn_GetTransactions_OneMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetTransactions_OneMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostOwn_GetBudgetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetBudgetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NudgeReachesJoiner)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace
