// Statement readers on generated statements of 100,000 rows held in memory.
#include <benchmark/benchmark.h>

#include <string>

#include "services/importer/csv_reader.h"
#include "services/importer/ofx_reader.h"
#include "services/importer/row_parser.h"

namespace {

using namespace vk::services::importer;

// Builds a CSV and an OFX statement as text, then times turning each into rows and, separately,
// turning CSV rows into transactions. Each statement is a function-local static, built on first
// use before the timed loop starts, so generation stays out of the figures. The CSV text feeds
// both the read and the parse benchmark, and its date layout must match the format string given to
// the parser.
constexpr int kRows = 100'000;

// Two entries carry their own CSV quotes, since they are pasted in unescaped; the comma in one
// would otherwise split the field.
const char* const kPayees[] = {"AMAZON MKTPLACE PMTS", "\"SHELL OIL 5744, HOUSTON TX\"",
                               "PAYROLL ACME CORP",    "\"Trader Joe's #552\"",
                               "NETFLIX.COM",          "Transfer to Savings 0042"};

const std::string& csv_statement() {
  static const std::string data = [] {
    std::string s = "Date,Description,Amount,Balance\n";
    for (int i = 0; i < kRows; ++i) {
      // Days stop at 28, so every month gets a valid date. Row 7 becomes 8/8/2024, the quoted
      // second payee, -7.17 and 100007.00.
      s += std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "/2024,";
      s += kPayees[i % 6];
      s += i % 5 == 0 ? ",\"$1,204.17\","
                      : ",-" + std::to_string(i % 997) + "." + std::to_string(10 + i % 90) + ",";
      s += std::to_string(100000 + i) + ".00\n";
    }
    return s;
  }();
  return data;
}

const std::string& ofx_statement() {
  static const std::string data = [] {
    std::string s =
        "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n<BANKTRANLIST>\r\n";
    for (int i = 0; i < kRows; ++i) {
      // The day runs from 10 to 27, always two digits, which keeps the date eight digits long
      // without padding.
      s += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>202401" + std::to_string(10 + i % 18) +
           "120000.000[-5:EST]\r\n<TRNAMT>-" + std::to_string(i % 997) + ".25\r\n<FITID>" +
           std::to_string(900000 + i) + "\r\n<NAME>CARD PURCHASE " + std::to_string(i % 300) +
           "\r\n<MEMO>POS REF " + std::to_string(i) + "\r\n</STMTTRN>\r\n";
    }
    return s + "</BANKTRANLIST>\r\n</OFX>\r\n";
  }();
  return data;
}

void BM_CsvRead(benchmark::State& state) {
  const std::string& data = csv_statement();
  ImportMapping mapping;
  for (auto _ : state) {
    auto rows = read_csv(data, mapping);
    benchmark::DoNotOptimize(rows);
    // The header line is not counted as a row.
    if (rows.size() != kRows) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);

void BM_OfxRead(benchmark::State& state) {
  const std::string& data = ofx_statement();
  for (auto _ : state) {
    auto rows = read_ofx(data);
    benchmark::DoNotOptimize(rows);
    if (rows.size() != kRows) state.SkipWithError("wrong row count");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}
BENCHMARK(BM_OfxRead)->Unit(benchmark::kMillisecond);

// What an import does with each row once read: date, amount and identity.
void BM_ParseRows(benchmark::State& state) {
  // Reading happens once, outside the timing.
  const auto rows = read_csv(csv_statement(), ImportMapping{});
  for (auto _ : state) {
    size_t n = 0;
    // Summing the description lengths gives every parsed result a use, so the compiler cannot
    // discard the work.
    for (const auto& r : rows) n += parse_transaction(r, "account", "%m/%d/%Y").description.size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rows.size()));
}
BENCHMARK(BM_ParseRows)->Unit(benchmark::kMillisecond);

}  // namespace
