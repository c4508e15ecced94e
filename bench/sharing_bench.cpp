// Two instances on one machine, each an AppState with the whole program's
// dispatcher: the host on a copy of the generated budget, sharing on
// 127.0.0.1, and a joined computer signed in to it. Each read is asked as
// boundary_invoke on the joined computer (routed to the host over TLS)
// and as boundary_invoke on the host itself; the routed call should cost at
// most 2.5 times the host's own. BM_NudgeReachesJoiner times a write on the
// host until the joined computer's news-nudge callback runs (target: at most
// 200 ms).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "boundary/local_boundary.h"
#include "boundary/nudge.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "lib/program.h"
#include "models/record_codec.h"

namespace {

using namespace vk;
using models::Json;
using models::OrderedJson;

uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

class Instance {
 public:
  explicit Instance(const std::filesystem::path& data_dir)
      : state_(base::fixed_environment({{"VORNKETTLE_DATA_DIR", data_dir.string()}})),
        dispatcher_(lib::program_commands()) {
    lib::join_layers(state_);
    lib::share_on_loopback_only(state_);
    boundary::install_nudge_callback(state_, [this](std::string_view, const OrderedJson& mark) {
      std::lock_guard<std::mutex> hold(mu_);
      last_seq_ = mark["seq"].get<uint64_t>();
      heard_at_ = std::chrono::steady_clock::now();
      cv_.notify_all();
    });
  }

  OrderedJson ok(const std::string& name, Json args = Json::object()) {
    auto reply = dispatcher_.invoke(app_, name, commands::Payload::json(std::move(args)));
    if (!reply || !reply->ok)
      throw std::runtime_error(name + " failed: " + (reply ? reply->value.dump() : ""));
    return std::move(reply->value);
  }
  // A boundary operation; a refusal stops the run.
  size_t op(const std::string& name, const Json& args) {
    OrderedJson r = ok("boundary_invoke", Json{{"command", name}, {"args", args}});
    if (r["status"] != "ok") throw std::runtime_error(name + " refused: " + r.dump());
    return r["value"].size();
  }

  // When the first nudge past seq was heard.
  std::chrono::steady_clock::time_point heard_past(uint64_t seq) {
    std::unique_lock<std::mutex> hold(mu_);
    if (!cv_.wait_for(hold, std::chrono::seconds(10), [&] { return last_seq_ > seq; }))
      throw std::runtime_error("no nudge within 10 s");
    return heard_at_;
  }

  commands::AppState& state() { return state_; }

 private:
  commands::AppState state_;
  commands::Dispatcher dispatcher_;
  commands::AppHandle app_{&state_, {}};
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t last_seq_ = 0;
  std::chrono::steady_clock::time_point heard_at_;
};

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
    const uint16_t port = free_port();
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
  size_t items = 0;
  for (auto _ : state) items = who.op(op, args);
  state.counters["items"] = static_cast<double>(items);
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
