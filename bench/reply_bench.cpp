// The road of the largest reply the interface asks for, all 100,000
// transactions (the Transactions and Payees screens' one load), through the
// program's dispatcher and boundary_invoke: the reply's value as the
// dispatcher hands it over, the same with its plain JSON text written, the
// reply kept and handed out again, the reply made ahead as the window has
// it made, and the core's stages one by one (listing, tree, keys in order,
// text, freeing).
// The figures are the core's share of those screens' opening; the window
// benchmarks (bench/ledger_screens, bench/planning_screens.mjs) measure the
// whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "boundary/data_operations.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "commands/ops_money.h"
#include "database/database.h"
#include "lib/program.h"
#include "models/transaction_list.h"
#include "models/written_json.h"
#include "resident_set.h"

namespace {

using namespace vk;
using commands::Payload;
using models::Json;

struct Program {
  bench::GeneratedBudget budget;
  std::unique_ptr<commands::AppState> state;
  commands::AppHandle app;
  commands::Dispatcher dispatcher{lib::program_commands()};

  Program()
      : budget(bench::copy_generated_budget(bench::default_budget_folder().parent_path() /
                                            "reply-bench-budget")) {
    state = std::make_unique<commands::AppState>(
        base::fixed_environment({{"VORNKETTLE_DATA_DIR", budget.database.parent_path().string()}}));
    lib::join_layers(*state);
    app = {state.get(), {}};
    if (!call("init_app", Json::object()).ok) throw std::runtime_error("init_app failed");
  }

  // A write that leaves every transaction as it was: the kept listing is
  // stale after it, so the next call makes the reply again.
  void touch() {
    state->database()->with_connection([](database::Connection& c) {
      c.execute_batch(
          "CREATE TEMP TABLE IF NOT EXISTS bench_touch (x); "
          "INSERT INTO bench_touch VALUES (1);");
    });
  }

  commands::Reply call(const char* name, Json args) {
    auto reply = dispatcher.invoke(app, name, Payload::json(std::move(args)));
    if (!reply || !reply->ok)
      throw std::runtime_error(std::string(name) +
                               " failed: " + (reply ? reply->value.dump() : ""));
    return std::move(*reply);
  }
};

Program& program() {
  static Program p;
  return p;
}

Json all_transactions() {
  return {{"command", "get_transactions"}, {"args", {{"filter", Json::object()}}}};
}

// The reply's value as the dispatcher hands it to the bridge, made anew
// each time (nothing kept).
void BM_AllTransactionsReplyValue(benchmark::State& state) {
  Program& p = program();
  for (auto _ : state) {
    state.PauseTiming();
    p.touch();
    state.ResumeTiming();
    auto reply = p.call("boundary_invoke", all_transactions());
    benchmark::DoNotOptimize(reply.value.size());
  }
}
BENCHMARK(BM_AllTransactionsReplyValue)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same, and its text as plain JSON in one string.
void BM_AllTransactionsReplyText(benchmark::State& state) {
  Program& p = program();
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    p.touch();
    state.ResumeTiming();
    auto reply = p.call("boundary_invoke", all_transactions());
    std::string text = "{\"ok\":true,\"value\":";
    text += models::dump_json(reply.value);
    text += '}';
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_AllTransactionsReplyText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The window's call while nothing has been written since the reply was
// made (kept, as the window has it made ahead): the reply handed out again.
void BM_AllTransactionsKeptReply(benchmark::State& state) {
  Program& p = program();
  commands::AppHandle window = p.app;
  window.reply_forms = models::WrittenForms::Packed;
  auto call = [&] {
    auto reply = p.dispatcher.invoke(window, "boundary_invoke", Payload::json(all_transactions()));
    if (!reply || !reply->ok) throw std::runtime_error("get_transactions failed");
    return std::move(*reply);
  };
  p.touch();
  call();  // made and kept
  for (auto _ : state) benchmark::DoNotOptimize(call().value.size());
}
BENCHMARK(BM_AllTransactionsKeptReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// Making the window's reply ahead on a reader, as the window does once it
// is quiet (the call then finds it kept).
void BM_AllTransactionsMadeAhead(benchmark::State& state) {
  Program& p = program();
  const commands::Operation* op = nullptr;
  for (const auto& o : commands::kOperations)
    if (o.row.name == "get_transactions") op = &o;
  const Json args = {{"filter", Json::object()}};
  for (auto _ : state) {
    state.PauseTiming();
    p.touch();
    state.ResumeTiming();
    if (!boundary::prepare_kept_read(*op, *p.state->database(), args, models::WrittenForms::Packed))
      throw std::runtime_error("nothing was made");
  }
}
BENCHMARK(BM_AllTransactionsMadeAhead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

namespace {
// Stage by stage, once each iteration: the listing, the value's tree, its
// keys in order, writing the text, and freeing the tree.
void BM_AllTransactionsReplyStages(benchmark::State& state) {
  Program& p = program();
  auto db = p.state->database();
  double list_ms = 0, tree_ms = 0, sort_ms = 0, text_ms = 0, free_ms = 0;
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto rows = db->with_connection([](database::Connection& c) {
      return commands::ops_get_transactions(c, models::TransactionFilter{}).rows;
    });
    auto t1 = std::chrono::steady_clock::now();
    models::OrderedJson tree = models::Kind<std::vector<models::Transaction>>::encode(rows);
    auto t2 = std::chrono::steady_clock::now();
    tree = models::sorted_keys(std::move(tree));
    auto t3 = std::chrono::steady_clock::now();
    std::string text = tree.dump();
    auto t4 = std::chrono::steady_clock::now();
    {
      models::OrderedJson drop = std::move(tree);
      std::vector<models::Transaction> gone = std::move(rows);
    }
    auto t5 = std::chrono::steady_clock::now();
    list_ms += ms(t0, t1);
    tree_ms += ms(t1, t2);
    sort_ms += ms(t2, t3);
    text_ms += ms(t3, t4);
    free_ms += ms(t4, t5);
    benchmark::DoNotOptimize(text.data());
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["list_ms"] = list_ms / n;
  state.counters["tree_ms"] = tree_ms / n;
  state.counters["sort_ms"] = sort_ms / n;
  state.counters["text_ms"] = text_ms / n;
  state.counters["free_ms"] = free_ms / n;
}
BENCHMARK(BM_AllTransactionsReplyStages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
}  // namespace

namespace {
// The road the listing takes now, stage by stage: the listing, its two texts
// written straight from the records (the plain JSON and the window's packed
// form, keys sorted as the boundary gives them), and freeing both. With the
// argument 0 both texts are written (as the window's process did before),
// with 1 the packed form alone (as the window's own calls write it now).
void BM_AllTransactionsWrittenStages(benchmark::State& state) {
  const models::WrittenForms forms =
      state.range(0) ? models::WrittenForms::Packed : models::WrittenForms::Both;
  Program& p = program();
  auto db = p.state->database();
  double list_ms = 0, write_ms = 0, free_ms = 0;
  size_t plain = 0, packed = 0;
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    auto list = db->with_connection([](database::Connection& c) {
      return commands::ops_get_transactions(c, models::TransactionFilter{});
    });
    auto t1 = std::chrono::steady_clock::now();
    models::OrderedJson written =
        models::written_transactions(list.rows, models::KeyOrder::Sorted, forms);
    auto t2 = std::chrono::steady_clock::now();
    plain = models::written_plain(written).size();
    packed = models::written_packed(written).size();
    benchmark::DoNotOptimize(plain);
    {
      models::OrderedJson drop = std::move(written);
      models::TransactionList gone = std::move(list);
    }
    auto t3 = std::chrono::steady_clock::now();
    list_ms += ms(t0, t1);
    write_ms += ms(t1, t2);
    free_ms += ms(t2, t3);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["list_ms"] = list_ms / n;
  state.counters["write_ms"] = write_ms / n;
  state.counters["free_ms"] = free_ms / n;
  state.counters["plain_bytes"] = static_cast<double>(plain);
  state.counters["packed_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_AllTransactionsWrittenStages)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
}  // namespace

namespace {
// The joined computer's last stage of the listing: its records added to the
// window's packed form in 14 stretches (as read from the host's text on
// threads), then take() alone timed: numbering the texts and writing the
// form. The first argument is how many of the listing's records (0: all),
// the second 1 to have the texts numbered on one thread whatever the
// length (as every listing was before), 2 on several whatever the length,
// 0 as the writer chooses.
void BM_PackedWriterTake(benchmark::State& state) {
  constexpr size_t kParts = 14;
  Program& p = program();
  auto rows = p.state->database()->with_connection([](database::Connection& c) {
    return commands::ops_get_transactions(c, models::TransactionFilter{}).rows;
  });
  if (state.range(0) > 0) rows.resize(std::min(rows.size(), static_cast<size_t>(state.range(0))));
  models::set_packed_threads_from_rows(state.range(1) == 1   ? SIZE_MAX
                                       : state.range(1) == 2 ? 2
                                                             : 0);
  size_t packed = 0;
  for (auto _ : state) {
    models::PackedTransactionsWriter writer(models::KeyOrder::Sorted, kParts);
    for (size_t i = 0; i < rows.size(); ++i) writer.add(rows[i], i * kParts / rows.size());
    const auto t0 = std::chrono::steady_clock::now();
    models::OrderedJson written = writer.take();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    packed = models::written_packed(written).size();
  }
  models::set_packed_threads_from_rows(0);
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["packed_bytes"] = static_cast<double>(packed);
}
BENCHMARK(BM_PackedWriterTake)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Args({2048, 1})
    ->Args({2048, 2})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
}  // namespace

namespace {
// The listing of every transaction at 100,000 and at 1,000,000 (the
// generated budget at each size, built once into build/bench-budget and
// build/bench-budget-1000000): the store's listing, the window's packed
// form written from it, and freeing both, each in ms, with the form's size
// and the rise of the process's peak resident set over the listing. The
// ratio of the two sizes' figures stage by stage shows which stage grows
// faster than the rows do.
void BM_AllTransactionsStagesBySize(benchmark::State& state) {
  const auto rows = static_cast<size_t>(state.range(0));
  const bench::GeneratedBudget budget =
      bench::ensure_generated_budget(bench::default_budget_folder(rows), rows);
  database::Database db(budget.database);
  double list_ms = 0, write_ms = 0, free_ms = 0;
  size_t packed = 0, listed = 0;
  long peak_rise_kib = 0;
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  for (auto _ : state) {
    bench::reset_peak();
    const long before = bench::current_kib();
    auto t0 = std::chrono::steady_clock::now();
    auto list = db.with_connection([](database::Connection& c) {
      return commands::ops_get_transactions(c, models::TransactionFilter{});
    });
    auto t1 = std::chrono::steady_clock::now();
    models::OrderedJson written = models::written_transactions(list.rows, models::KeyOrder::Sorted,
                                                               models::WrittenForms::Packed);
    auto t2 = std::chrono::steady_clock::now();
    listed = list.rows.size();
    packed = models::written_packed(written).size();
    peak_rise_kib = std::max(peak_rise_kib, bench::peak_kib() - before);
    {
      models::OrderedJson drop = std::move(written);
      models::TransactionList gone = std::move(list);
    }
    auto t3 = std::chrono::steady_clock::now();
    list_ms += ms(t0, t1);
    write_ms += ms(t1, t2);
    free_ms += ms(t2, t3);
  }
  if (listed != rows) state.SkipWithError("the listing is not the whole budget");
  const double n = static_cast<double>(state.iterations());
  state.counters["list_ms"] = list_ms / n;
  state.counters["write_ms"] = write_ms / n;
  state.counters["free_ms"] = free_ms / n;
  state.counters["packed_bytes"] = static_cast<double>(packed);
  state.counters["peak_rise_MiB"] = static_cast<double>(peak_rise_kib) / 1024.0;
}
BENCHMARK(BM_AllTransactionsStagesBySize)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
}  // namespace
