// Statement import and backups end to end through the dispatcher, on the
// generated 100,000-transaction budget.
//
//  - Import: a 100,000-row CSV statement (and a 100,000-row OFX statement)
//    into an account that already holds 100,000 imported transactions, so
//    every row is looked up among 100,000 identities of its account before
//    it is created. Each iteration starts from a fresh copy of that budget.
//  - Backup: export of the budget, inspection of the file, and restore of
//    the file into an empty data folder; inspection and restore again at
//    100,000 and 1,000,000 transactions, with the restore's peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/environment.h"
#include "budget_generator.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "database/repository/bulk_write.h"
#include "database/sqlite.h"
#include "models/written_json.h"
#include "resident_set.h"

namespace {

namespace fs = std::filesystem;
using vk::commands::AppHandle;
using vk::commands::AppState;
using vk::commands::Dispatcher;
using vk::commands::Payload;
using vk::commands::Reply;
using Json = vk::models::Json;

constexpr int kRows = 100'000;

// range(0) of the write benchmarks: 0 never rebuilds the indexes (every
// index updated row by row, as before the bulk path existed), 1 always
// rebuilds them, for the two side by side in one run.
struct BulkRuleOf {
  explicit BulkRuleOf(const benchmark::State& state) {
    if (state.range(0) == 0)
      vk::database::repository::set_bulk_rule({1e300, 1e300, std::numeric_limits<size_t>::max()});
    else
      vk::database::repository::set_bulk_rule({0.0, 0.0, 1});
  }
  ~BulkRuleOf() { vk::database::repository::set_bulk_rule({}); }
};

const char* const kMerchants[] = {"AMAZON MKTPLACE PMTS", "SHELL OIL 5744 HOUSTON TX",
                                  "PAYROLL ACME CORP",    "TRADER JOE'S #552",
                                  "NETFLIX.COM",          "CAFÉ MÜNCHEN"};

// Statement rows numbered from `first`; distinct numbers give distinct rows.
std::string csv_statement(int first) {
  std::string s = "Date,Description,Amount\n";
  for (int i = first; i < first + kRows; ++i) {
    s += std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/2024,";
    s += std::string(kMerchants[i % 6]) + " REF " + std::to_string(i) + ",";
    s += (i % 5 == 0 ? "\"$1,204.17\"" : "-" + std::to_string(i % 997) + ".25") + "\n";
  }
  return s;
}

std::string ofx_statement(int first) {
  std::string s = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKTRANLIST>\r\n";
  for (int i = first; i < first + kRows; ++i) {
    s += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>202401" + std::to_string(10 + i % 18) +
         "120000.000[-5:EST]\r\n<TRNAMT>-" + std::to_string(i % 997) + ".25\r\n<FITID>" +
         std::to_string(i) + "\r\n<NAME>CARD PURCHASE " + std::to_string(i % 300) +
         "\r\n<MEMO>POS REF " + std::to_string(i) + "\r\n</STMTTRN>\r\n";
  }
  return s + "</BANKTRANLIST>\r\n</OFX>\r\n";
}

std::string qif_statement(int first) {
  std::string s = "!Type:Bank\n";
  for (int i = first; i < first + kRows; ++i) {
    s += "D" + std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/2024\n";
    s +=
        "T" + (i % 5 == 0 ? std::string("1,204.17") : "-" + std::to_string(i % 997) + ".25") + "\n";
    s += "P" + std::string(kMerchants[i % 6]) + " REF " + std::to_string(i) + "\n^\n";
  }
  return s;
}

// A workbook of one sheet: a header row, then the rows of csv_statement,
// dates as serial numbers and texts inline, as banks' exports write them.
std::string xlsx_statement(int first) {
  auto cell_text = [](const std::string& ref, const std::string& text) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
  };
  std::string rows = "<row r=\"1\">" + cell_text("A1", "Date") + cell_text("B1", "Description") +
                     cell_text("C1", "Amount") + "</row>";
  for (int i = first; i < first + kRows; ++i) {
    const std::string r = std::to_string(i - first + 2);
    const std::string amount = i % 5 == 0 ? "1204.17" : "-" + std::to_string(i % 997) + ".25";
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(45292 + i % 300) +
            "</v></c>" +
            cell_text("B" + r, std::string(kMerchants[i % 6]) + " REF " + std::to_string(i)) +
            "<c r=\"C" + r + "\"><v>" + amount + "</v></c></row>";
  }
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  const std::string parts[][2] = {
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"},
  };
  const fs::path path = fs::temp_directory_path() / "vk-bench-statement.xlsx";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& part : parts)
    zip_file_add(z, part[0].c_str(), zip_source_buffer(z, part[1].data(), part[1].size(), 0), 0);
  zip_close(z);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  fs::remove(path);
  return bytes;
}

// The number of rows an import's reply lists.
size_t imported_count(const vk::models::OrderedJson& reply) {
  return vk::models::tree_of(reply.at("imported")).size();
}

// Counts what is written to it and keeps nothing.
class CountingOut final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  void write_character(char) override { ++bytes; }
  void write_characters(const char*, std::size_t n) override { bytes += n; }
  size_t bytes = 0;
};

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// The folder the bench works in: it is also the home of the AppStates, so
// the path guard admits the statement and backup files.
fs::path work_folder() {
  static const fs::path dir = [] {
    fs::path d = vk::bench::default_budget_folder().parent_path() / "bench-import-backup";
    fs::create_directories(d);
    return fs::canonical(d);
  }();
  return dir;
}

// One application on a data folder, as the window would drive it.
struct App {
  explicit App(const fs::path& data_dir)
      : state(vk::base::fixed_environment(
            {{"VORNKETTLE_DATA_DIR", data_dir.string()}, {"HOME", work_folder().string()}})),
        handle{&state, {}} {
    call("init_app", Json::object());
  }
  // The reply as the interface would receive it.
  vk::models::OrderedJson call(std::string_view name, Json args) {
    Reply r = *dispatcher.invoke(handle, name, Payload::json(std::move(args)));
    if (!r.ok) throw std::runtime_error(std::string(name) + ": " + r.value.dump());
    return std::move(r.value);
  }
  AppState state;
  AppHandle handle;
  Dispatcher dispatcher;
};

struct ImportSeed {
  fs::path folder;  // the budget with the filled account
  std::string account_id;
};

// The generated budget plus one account holding 100,000 imported rows,
// built once per run.
const ImportSeed& import_seed() {
  static const ImportSeed seed = [] {
    ImportSeed s{work_folder() / "seed", {}};
    fs::remove_all(s.folder);
    vk::bench::copy_generated_budget(s.folder);
    App app(s.folder);
    auto account = app.call(
        "create_account", Json{{"request", {{"name", "Imported"}, {"account_type", "checking"}}}});
    s.account_id = account["id"].get<std::string>();
    const fs::path first = work_folder() / "first.csv";
    write_file(first, csv_statement(0));
    auto r = app.call(
        "import_transactions",
        Json{{"path", first.string()}, {"accountId", s.account_id}, {"mapping", Json::object()}});
    if (imported_count(r) != size_t(kRows)) throw std::runtime_error("seed import incomplete");
    return s;
  }();
  return seed;
}

void import_statement(benchmark::State& state, const std::string& file_name,
                      const std::string& text) {
  const ImportSeed& seed = import_seed();
  const fs::path statement = work_folder() / file_name;
  write_file(statement, text);
  const fs::path data = work_folder() / "import-run";
  const Json args{
      {"path", statement.string()}, {"accountId", seed.account_id}, {"mapping", Json::object()}};
  const BulkRuleOf rule(state);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    fs::create_directories(data);
    for (const auto& e : fs::directory_iterator(seed.folder))
      if (e.path().filename().string().starts_with("vornkettle.db") &&
          !e.path().filename().string().ends_with(".lock"))
        fs::copy_file(e.path(), data / e.path().filename());
    auto app = std::make_unique<App>(data);
    state.ResumeTiming();

    auto r = app->call("import_transactions", args);

    state.PauseTiming();
    if (imported_count(r) != size_t(kRows)) state.SkipWithError("not every row was imported");
    app.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

void BM_ImportCsvIntoFullAccount(benchmark::State& state) {
  import_statement(state, "second.csv", csv_statement(kRows));
}
BENCHMARK(BM_ImportCsvIntoFullAccount)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_ImportOfxIntoFullAccount(benchmark::State& state) {
  import_statement(state, "second.ofx", ofx_statement(kRows));
}
BENCHMARK(BM_ImportOfxIntoFullAccount)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The peak memory of a whole import through the dispatcher: a 100,000-row
// statement into an empty account of a new budget, from reading the file to
// the reply the interface receives, written out as text (into a counter
// that keeps nothing: the text the reply holds is counted once). The reply
// lists every imported transaction, so it alone is several times the
// statement's size: `reply_per_file_size` is that floor under the peak.
void peak_whole_import(benchmark::State& state, const std::string& file_name,
                       const std::string& bytes) {
  const fs::path statement = work_folder() / file_name;
  write_file(statement, bytes);
  const double file_mib = double(fs::file_size(statement)) / (1 << 20);
  double peak = 0, reply_mib = 0, anon_after = 0, file_after = 0;
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path data = work_folder() / "whole-run";
    fs::remove_all(data);
    fs::create_directories(data);
    auto app = std::make_unique<App>(data);
    auto account = app->call("create_account",
                             Json{{"request", {{"name", "Whole"}, {"account_type", "checking"}}}});
    const Json args{{"path", statement.string()},
                    {"accountId", account["id"].get<std::string>()},
                    {"mapping", Json::object()}};
    // Memory an earlier benchmark freed but the allocator kept would be
    // reused here unseen: it goes back to the system first.
    malloc_trim(0);
    const long before = vk::bench::current_kib();
    const long anon_before = vk::bench::status_kib("RssAnon:");
    const long file_before = vk::bench::status_kib("RssFile:");
    vk::bench::reset_peak();
    state.ResumeTiming();

    {
      const vk::models::OrderedJson reply = app->call("import_transactions", args);
      auto out = std::make_shared<CountingOut>();
      vk::models::write_json(reply, out);
      reply_mib = double(out->bytes) / (1 << 20);
      state.PauseTiming();
      peak = double(vk::bench::peak_kib() - before) / 1024;
      anon_after = double(vk::bench::status_kib("RssAnon:") - anon_before) / 1024;
      file_after = double(vk::bench::status_kib("RssFile:") - file_before) / 1024;
      rows = imported_count(reply);
    }
    app.reset();
    state.ResumeTiming();
  }
  if (rows != size_t(kRows)) state.SkipWithError("not every row was imported");
  state.counters["file_MiB"] = file_mib;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["peak_per_file_size"] = peak / file_mib;
  state.counters["reply_per_file_size"] = reply_mib / file_mib;
  // Right after the call, the reply still held: the heap's share and the
  // share of mapped files (the database read through its memory map).
  state.counters["anon_after_MiB"] = anon_after;
  state.counters["file_after_MiB"] = file_after;
}

void BM_PeakMemory_ImportWhole_Csv(benchmark::State& state) {
  peak_whole_import(state, "whole.csv", csv_statement(0));
}
void BM_PeakMemory_ImportWhole_Qif(benchmark::State& state) {
  peak_whole_import(state, "whole.qif", qif_statement(0));
}
void BM_PeakMemory_ImportWhole_Ofx(benchmark::State& state) {
  peak_whole_import(state, "whole.ofx", ofx_statement(0));
}
void BM_PeakMemory_ImportWhole_Xlsx(benchmark::State& state) {
  peak_whole_import(state, "whole.xlsx", xlsx_statement(0));
}
BENCHMARK(BM_PeakMemory_ImportWhole_Csv)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory_ImportWhole_Qif)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory_ImportWhole_Ofx)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory_ImportWhole_Xlsx)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the store alone costs for the rows of one such import: the 100,000
// rows the import above creates, with fresh ids and identities, inserted
// straight through SQLite in one transaction and committed, on the same
// copy of the budget, with the pragmas the program opens it with and the
// import's page cache. No parsing, look-ups, categorising or reply: this is
// the floor under BM_ImportCsvIntoFullAccount. Arg 1: the table with its
// indexes as the program keeps them; 0: with its six secondary indexes
// dropped beforehand (only the id key left).
using Value = std::variant<std::monostate, int64_t, double, std::string>;

std::vector<std::vector<Value>> rows_to_insert(const fs::path& database,
                                               const std::string& account_id) {
  auto c = vk::database::Connection::open(database);
  auto st = c.prepare("SELECT * FROM transactions WHERE account_id = ?1");
  st.bind(1, account_id);
  std::vector<std::vector<Value>> rows;
  std::mt19937_64 random(7);
  while (st.step()) {
    sqlite3_stmt* raw = st.raw();
    const int n = sqlite3_column_count(raw);
    std::vector<Value> row(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      switch (sqlite3_column_type(raw, i)) {
        case SQLITE_INTEGER:
          row[size_t(i)] = sqlite3_column_int64(raw, i);
          break;
        case SQLITE_FLOAT:
          row[size_t(i)] = sqlite3_column_double(raw, i);
          break;
        case SQLITE_NULL:
          break;
        default:
          row[size_t(i)] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, i)),
                                       size_t(sqlite3_column_bytes(raw, i)));
      }
      const std::string name = sqlite3_column_name(raw, i);
      if (name == "id") {
        char id[40];
        std::snprintf(id, sizeof id, "%016llx-%016llx", (unsigned long long)random(),
                      (unsigned long long)random());
        row[size_t(i)] = std::string(id);
      } else if (name == "imported_id" && std::holds_alternative<std::string>(row[size_t(i)])) {
        std::get<std::string>(row[size_t(i)]) += "-again";
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A copy of the seed budget in `data`, opened as the program opens it.
vk::database::Connection open_seed_copy(const fs::path& data) {
  fs::remove_all(data);
  fs::create_directories(data);
  fs::copy_file(import_seed().folder / "vornkettle.db", data / "vornkettle.db");
  auto c = vk::database::Connection::open(data / "vornkettle.db");
  c.execute_batch(
      "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA mmap_size = 268435456;");
  return c;
}

vk::database::Statement prepare_row_insert(vk::database::Connection& c, size_t columns) {
  std::string sql = "INSERT INTO transactions VALUES (?";
  for (size_t i = 1; i < columns; ++i) sql += ",?";
  return c.prepare(sql + ")");
}

void insert_row(vk::database::Statement& insert, const std::vector<Value>& row) {
  insert.reset();
  sqlite3_stmt* raw = insert.raw();
  for (size_t i = 0; i < row.size(); ++i) {
    const int at = int(i) + 1;
    if (auto* text = std::get_if<std::string>(&row[i]))
      sqlite3_bind_text(raw, at, text->data(), int(text->size()), SQLITE_STATIC);
    else if (auto* number = std::get_if<int64_t>(&row[i]))
      sqlite3_bind_int64(raw, at, *number);
    else if (auto* real = std::get_if<double>(&row[i]))
      sqlite3_bind_double(raw, at, *real);
    else
      sqlite3_bind_null(raw, at);
  }
  insert.step();
}

// Arg 2: the store's bulk path, as a large import takes it: the six
// secondary indexes dropped inside the transaction, the rows inserted, the
// indexes built again, committed (with the bulk write's page cache). Arg 3:
// the same with the rows in the order of their ids (sorted beforehand,
// untimed), so that inserts into the id key, the one index kept, stay local.
void BM_StoreInsertFloor(benchmark::State& state) {
  const ImportSeed& seed = import_seed();
  auto rows = rows_to_insert(seed.folder / "vornkettle.db", seed.account_id);
  if (rows.size() != size_t(kRows)) return state.SkipWithError("seed rows missing");
  if (state.range(0) == 3)
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
      return std::get<std::string>(a[0]) < std::get<std::string>(b[0]);
    });
  const fs::path data = work_folder() / "floor-run";
  for (auto _ : state) {
    state.PauseTiming();
    auto c = open_seed_copy(data);
    if (state.range(0) < 2) c.execute_batch("PRAGMA cache_size = -65536;");
    if (state.range(0) == 0)
      for (const char* index :
           {"account", "date", "category", "imported_id", "transfer_pair", "balance"})
        c.execute_batch(std::string("DROP INDEX idx_transactions_") + index);
    std::optional<vk::database::Statement> insert(prepare_row_insert(c, rows.front().size()));
    state.ResumeTiming();

    if (state.range(0) >= 2) {
      vk::database::repository::BulkWrite unit(c, "floor");
      unit.drop_indexes();
      for (const auto& row : rows) insert_row(*insert, row);
      unit.commit();
    } else {
      c.execute_batch("BEGIN");
      for (const auto& row : rows) insert_row(*insert, row);
      c.execute_batch("COMMIT");
    }

    state.PauseTiming();
    insert.reset();
    c.close();  // closing tidies the log; the import's figure leaves that out too
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_StoreInsertFloor)
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Where rebuilding the indexes starts to pay: the first range(0) rows of the
// import above inserted into the seed budget's 200,000 transactions, as one
// unit with its page cache, the indexes kept and updated row by row
// (range(1) = 0) or dropped and built again (1).
void BM_BulkInsertShare(benchmark::State& state) {
  const ImportSeed& seed = import_seed();
  const auto rows = rows_to_insert(seed.folder / "vornkettle.db", seed.account_id);
  const size_t n = size_t(state.range(0));
  if (rows.size() < n) return state.SkipWithError("seed rows missing");
  const fs::path data = work_folder() / "share-run";
  for (auto _ : state) {
    state.PauseTiming();
    auto c = open_seed_copy(data);
    std::optional<vk::database::Statement> insert(prepare_row_insert(c, rows.front().size()));
    state.ResumeTiming();

    vk::database::repository::BulkWrite unit(c, "share");
    if (state.range(1) == 1) unit.drop_indexes();
    for (size_t i = 0; i < n; ++i) insert_row(*insert, rows[i]);
    unit.commit();

    state.PauseTiming();
    insert.reset();
    c.close();
    state.ResumeTiming();
  }
  state.counters["share"] = double(n) / 200'000.0;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_BulkInsertShare)
    ->ArgsProduct({{5'000, 10'000, 20'000, 40'000, 60'000, 100'000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The generated budget, opened once for the backup benchmarks.
App& backup_source() {
  static std::unique_ptr<App> app = [] {
    const fs::path folder = work_folder() / "backup-source";
    fs::remove_all(folder);
    vk::bench::copy_generated_budget(folder);
    return std::make_unique<App>(folder);
  }();
  return *app;
}

const fs::path& backup_file() {
  static const fs::path file = [] {
    fs::path f = work_folder() / "budget-backup.json";
    backup_source().call("export_backup", Json{{"path", f.string()}});
    return f;
  }();
  return file;
}

void BM_BackupExport(benchmark::State& state) {
  App& app = backup_source();
  const Json args{{"path", (work_folder() / "export-run.json").string()}};
  for (auto _ : state) {
    auto meta = app.call("export_backup", args);
    benchmark::DoNotOptimize(meta);
  }
  state.counters["bytes"] = double(fs::file_size(work_folder() / "export-run.json"));
  state.SetItemsProcessed(int64_t(state.iterations()) * vk::bench::kGeneratedTransactions);
}
BENCHMARK(BM_BackupExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupInfo(benchmark::State& state) {
  App& app = backup_source();
  const Json args{{"path", backup_file().string()}};
  for (auto _ : state) {
    auto meta = app.call("get_backup_info", args);
    benchmark::DoNotOptimize(meta);
  }
}
BENCHMARK(BM_BackupInfo)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BackupRestoreIntoEmptyFolder(benchmark::State& state) {
  const Json args{{"path", backup_file().string()}};
  const fs::path data = work_folder() / "restore-run";
  int64_t restored = 0;
  const BulkRuleOf rule(state);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    auto app = std::make_unique<App>(data);
    state.ResumeTiming();

    app->call("import_backup", args);

    state.PauseTiming();
    restored = app->call("get_transaction_count", Json::object()).get<int64_t>();
    app.reset();
    state.ResumeTiming();
  }
  if (restored != vk::bench::kGeneratedTransactions) state.SkipWithError("restore incomplete");
  state.SetItemsProcessed(int64_t(state.iterations()) * vk::bench::kGeneratedTransactions);
}
BENCHMARK(BM_BackupRestoreIntoEmptyFolder)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Restore and inspection by the budget's size (range(0) transactions): the
// generated budget of that size (build/bench-budget-1000000 for the larger,
// built once), backed up once per run from where it lies, then shown
// (get_backup_info) and restored into an empty data folder through the
// dispatcher. peak_rss_MiB is the process's resident set at its highest
// during the call less what it held just before (the high-water mark reset
// first); file_MiB the backup's size. A build whose reader refuses the file
// says so in place of a time.
const fs::path& sized_backup(int64_t transactions) {
  static std::map<int64_t, fs::path> files;
  if (auto it = files.find(transactions); it != files.end()) return it->second;
  const auto n = static_cast<size_t>(transactions);
  const vk::bench::GeneratedBudget budget =
      vk::bench::ensure_generated_budget(vk::bench::default_budget_folder(n), n);
  const fs::path file = work_folder() / ("sized-backup-" + std::to_string(transactions) + ".json");
  {
    App source(budget.database.parent_path());
    source.call("export_backup", Json{{"path", file.string()}});
  }
  return files[transactions] = file;
}

void BM_BackupInfoBySize(benchmark::State& state) {
  const fs::path& file = sized_backup(state.range(0));
  App app(work_folder() / "info-by-size");
  const Json args{{"path", file.string()}};
  for (auto _ : state) {
    Reply r = *app.dispatcher.invoke(app.handle, "get_backup_info", Payload::json(args));
    if (!r.ok) {
      state.SkipWithError(("refused: " + r.value.dump()).c_str());
      break;
    }
    benchmark::DoNotOptimize(r);
  }
  state.counters["file_MiB"] = double(fs::file_size(file)) / (1 << 20);
}
BENCHMARK(BM_BackupInfoBySize)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BackupRestoreBySize(benchmark::State& state) {
  const fs::path& file = sized_backup(state.range(0));
  const Json args{{"path", file.string()}};
  const fs::path data = work_folder() / "restore-by-size";
  double peak = 0;
  int64_t restored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(data);
    auto app = std::make_unique<App>(data);
    malloc_trim(0);
    const long before = vk::bench::current_kib();
    vk::bench::reset_peak();
    state.ResumeTiming();

    Reply r = *app->dispatcher.invoke(app->handle, "import_backup", Payload::json(args));

    state.PauseTiming();
    peak = std::max(peak, double(vk::bench::peak_kib() - before) / 1024);
    if (!r.ok) {
      state.SkipWithError(("refused: " + r.value.dump()).c_str());
      break;
    }
    restored = app->call("get_transaction_count", Json::object()).get<int64_t>();
    app.reset();
    state.ResumeTiming();
  }
  if (restored != state.range(0)) state.SkipWithError("restore incomplete");
  state.counters["peak_rss_MiB"] = peak;
  state.counters["file_MiB"] = double(fs::file_size(file)) / (1 << 20);
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BackupRestoreBySize)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
