// Two instances on one machine, each an AppState with the whole program's
// dispatcher: the host on a copy of the generated budget, sharing on
// 127.0.0.1, and a joined computer signed in to it. Each read is asked as
// boundary_invoke on the joined computer (routed to the host over TLS)
// and as boundary_invoke on the host itself; the routed call should cost at
// most 2.5 times the host's own. BM_NudgeReachesJoiner times a write on the
// host until the joined computer's news-nudge callback runs (target: at most
// 200 ms).
//
// The listing of every transaction (about 50 MB of text, so its reply
// crosses in pieces), stage by stage, each on both roads:
//   _All                 the plain text, kept on the host and, with nothing
//                        written, on the joined computer (net/kept_listing.h);
//   _All_Fresh           the joined computer's kept listing dropped before
//                        each call: the host's hand-out, the news exchange
//                        and the transfer;
//   _All_AsTheWindow     the window's packed form (the host's own window,
//                        and the joined one as it is kept there);
//   _AsTheWindow_Fresh   the same with the joined side's kept listing
//                        dropped: the transfer plus the joined side's
//                        handling (the plain text read into records and
//                        written in the window's form);
//   _AfterAWrite         a write on the host first, so both sides make it
//                        anew.
// The hand-off to the page and the page's decoding are the same text on both
// roads (bench/page_stages.mjs); bench/joined_ledger.mjs times the screens.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "boundary/local_boundary.h"
#include "budget_generator.h"
#include "commands/json_values.h"
#include "models/record_codec.h"
#include "models/transaction_list.h"
#include "models/written_json.h"
#include "net/json_reader.h"
#include "net/kept_listing.h"
#include "net/listing_reader.h"
#include "net/multi_user.h"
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

const Json& every_row() {
  static const Json args{{"filter", Json::object()}};
  return args;
}

// The kept listing: made once before the timed calls, then handed out again
// on both roads while nothing is written.
void BM_HostOwn_GetTransactions_All(benchmark::State& s) {
  pair().host.op("get_transactions", every_row());
  run(s, pair().host, "get_transactions", every_row());
}
void BM_Router_GetTransactions_All(benchmark::State& s) {
  pair().joiner.op("get_transactions", every_row());
  run(s, pair().joiner, "get_transactions", every_row());
  s.counters["bytes"] = static_cast<double>(
      models::written_plain(pair().joiner.op("get_transactions", every_row())).size());
}
// After a write, which makes the kept listing stale on the host (boundary/
// kept_reads.h), so the listing is made anew for each call on both roads.
void write_on_host() {
  static int n = 0;
  pair().host.op("create_category", Json{{"request",
                                          {{"name", "Listing bench " + std::to_string(++n)},
                                           {"category_type", "expense"},
                                           {"color", "#336699"},
                                           {"icon", nullptr},
                                           {"parent_id", nullptr}}}});
}
void run_after_a_write(benchmark::State& state, Instance& who) {
  models::OrderedJson value;
  for (auto _ : state) {
    state.PauseTiming();
    value = models::OrderedJson();
    write_on_host();
    state.ResumeTiming();
    value = who.op("get_transactions", every_row());
  }
  state.counters["items"] = static_cast<double>(commands::tree_of(value).size());
}
void BM_HostOwn_GetTransactions_All_AfterAWrite(benchmark::State& s) {
  run_after_a_write(s, pair().host);
}
void BM_Router_GetTransactions_All_AfterAWrite(benchmark::State& s) {
  run_after_a_write(s, pair().joiner);
}

void drop_joined_listing() { net::kept_listing(pair().joiner.state()).clear(); }

void BM_Router_GetTransactions_All_Fresh(benchmark::State& s) {
  pair().joiner.op("get_transactions", every_row());
  models::OrderedJson value;
  for (auto _ : s) {
    s.PauseTiming();
    value = models::OrderedJson();
    drop_joined_listing();
    s.ResumeTiming();
    value = pair().joiner.op("get_transactions", every_row());
  }
  s.counters["bytes"] = static_cast<double>(models::written_plain(value).size());
}

void run_as_the_window(benchmark::State& s, Instance& who, bool fresh) {
  models::OrderedJson value = who.window_op("get_transactions", every_row());
  // The joined side writes the window's form of what it keeps after the
  // first answer.
  for (int i = 0; !fresh && !models::is_written(value) && i < 600; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    value = who.window_op("get_transactions", every_row());
  }
  for (auto _ : s) {
    s.PauseTiming();
    value = models::OrderedJson();
    if (fresh) drop_joined_listing();
    s.ResumeTiming();
    value = who.window_op("get_transactions", every_row());
  }
  s.counters["packed_bytes"] = static_cast<double>(models::written_packed(value).size());
}
// The road before the joined side kept the listing or wrote the window's
// form: the client asked for the window's forms, which reads the reply into
// a tree (the window then packs it row by row).
void BM_Router_GetTransactions_All_AsTheWindow_Tree(benchmark::State& s) {
  auto& mu = net::multi_user(pair().joiner.state());
  const boundary::Request request{"get_transactions", every_row()};
  boundary::Response reply;
  for (auto _ : s) {
    s.PauseTiming();
    reply = boundary::Response();
    s.ResumeTiming();
    std::shared_ptr<net::Joined> joined = mu.client.copy();
    base::MutexLock exchange(joined->exchanging);
    reply = joined->client.invoke(request, models::WrittenForms::Packed);
  }
  s.counters["items"] = static_cast<double>(reply.ordered_value().size());
}
void BM_HostOwn_GetTransactions_All_AsTheWindow(benchmark::State& s) {
  run_as_the_window(s, pair().host, false);
}
void BM_Router_GetTransactions_All_AsTheWindow(benchmark::State& s) {
  run_as_the_window(s, pair().joiner, false);
}
void BM_Router_GetTransactions_All_AsTheWindow_Fresh(benchmark::State& s) {
  run_as_the_window(s, pair().joiner, true);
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

// The joined side's handling of a listing that crossed, stage by stage
// (counters, in milliseconds): "tree", the host's text read into a tree by
// the wire's reader (what the client does for the window's forms); then, as
// net/kept_listing.cpp does on a task thread for what it keeps, "records",
// that tree decoded into records, and "packed", the window's form written
// from them; "direct", the text read straight into records with no tree
// (net/listing_reader.h); and "streamed", the text read record by record
// into the window's form with no record kept (what the joined side does now
// in place of the three).
void BM_JoinedSide_Stages(benchmark::State& s) {
  const std::string text(models::written_plain(pair().host.op("get_transactions", every_row())));
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  for (auto _ : s) {
    const auto t0 = Clock::now();
    const models::OrderedJson tree = net::read_json(text).value;
    const auto t1 = Clock::now();
    const auto rows = models::decode<std::vector<models::Transaction>>(models::to_sorted(tree));
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(
        models::written_transactions(rows, models::KeyOrder::Sorted, models::WrittenForms::Packed));
    const auto t3 = Clock::now();
    const auto direct = net::read_transaction_listing(text);
    const auto t4 = Clock::now();
    models::PackedTransactionsWriter packed(models::KeyOrder::Sorted);
    const bool streamed =
        net::read_transactions(text, [&](const models::Transaction& t) { packed.add(t); });
    benchmark::DoNotOptimize(packed.take());
    const auto t5 = Clock::now();
    if (!streamed || !direct || direct->size() != rows.size()) {
      s.SkipWithError("the text did not read straight into the same records");
      return;
    }
    s.counters["tree"] = ms(t0, t1);
    s.counters["records"] = ms(t1, t2);
    s.counters["packed"] = ms(t2, t3);
    s.counters["direct"] = ms(t3, t4);
    s.counters["streamed"] = ms(t4, t5);
  }
}

BENCHMARK(BM_HostOwn_GetAccounts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetAccounts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostOwn_GetTransactions_OneMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetTransactions_OneMonth)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostOwn_GetBudgetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Router_GetBudgetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HostOwn_GetTransactions_All)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_Router_GetTransactions_All)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_HostOwn_GetTransactions_All_AfterAWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Router_GetTransactions_All_AfterAWrite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Router_GetTransactions_All_Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_HostOwn_GetTransactions_All_AsTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_Router_GetTransactions_All_AsTheWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(BM_Router_GetTransactions_All_AsTheWindow_Tree)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_Router_GetTransactions_All_AsTheWindow_Fresh)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_JoinedSide_Stages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NudgeReachesJoiner)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);

}  // namespace
