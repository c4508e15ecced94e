// Each statement reader on about 10 MB of a normal statement and of inputs
// built to make a careless reader slow (long lines of opening tags, runs of
// doubled quotes or of '&', CDATA sections never closed, one huge record); every adversarial time
// should stay within twice the normal one. Then the resident set that a preview and the reading
// part of an import take from a 64 MB CSV file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "resident_set.h"
#include "services/importer/importer.h"

namespace {

using namespace vk::services::importer;

// 10 << 20 is 10,485,760 bytes. Loops that test against it stop at the first whole row or unit
// that reaches it, so inputs overshoot slightly.
constexpr size_t kTenMb = size_t(10) << 20;

// Builds head, then whole copies of unit, then tail. The result is at least size bytes and
// overshoots by less than one unit, unless head and tail alone are already longer. With size 10,
// head "ab", unit "xyz" and tail "!", s grows 2, 5, 8, 11 and the result has 12 bytes. The unit
// must not be empty, or the loop would never end.
std::string repeat_to(size_t size, const std::string& head, const std::string& unit,
                      const std::string& tail = "") {
  std::string s = head;
  // Covers the longest possible result, so neither the loop nor the tail makes the string of s
  // reallocate when head is shorter than size.
  s.reserve(size + unit.size() + tail.size());
  while (s.size() + tail.size() < size) s += unit;
  return s + tail;
}

// ------------------------------------------------------------------ inputs

const std::string& csv_normal() {
  // Built on the first call and kept until the process ends, as in the other input functions. The
  // benchmark library may call a benchmark several times to settle its iteration count, and the
  // later calls reuse the text.
  static const std::string s = [] {
    std::string out = "Date,Description,Amount\n";
    // Days run from 10 to 27, so they are valid and two digits wide. The comma inside the quoted
    // description means that splitting on commas alone would give four fields instead of three.
    for (int i = 0; out.size() < kTenMb; ++i)
      out += "01/" + std::to_string(10 + i % 18) + "/2024,\"CARD PURCHASE " +
             std::to_string(i % 977) + ", TOWN\",-" + std::to_string(i % 997) + ".25\n";
    return out;
  }();
  return s;
}
// One field of doubled quotes: every byte goes through the copy path.
const std::string& csv_quotes() {
  // The quotes are added in whole pairs, so none of them closes the field. Only the single quote
  // that opens the tail does, which leaves one record of almost 10 MB.
  static const std::string s =
      repeat_to(kTenMb, "Date,Description,Amount\n01/02/2024,\"", "\"\"", "\",1\n");
  return s;
}
// A header of a million empty names and one record as wide.
const std::string& csv_wide() {
  // The same line serves twice, so the record has exactly as many fields as the line above it.
  // Each copy takes half of the 10 MB.
  static const std::string s = [] {
    std::string line = repeat_to(kTenMb / 2, "Date,Description,Amount", ",x");
    return line + "\n" + line + "\n";
  }();
  return s;
}
// Every record of another field count than the header: all row errors.
const std::string& csv_faulty() {
  // Two fields stand against the header's three. At 4 bytes a record this makes 2,621,434 faulty
  // records.
  static const std::string s = repeat_to(kTenMb, "Date,Description,Amount\n", "a,b\n");
  return s;
}

const std::string& ofx_normal() {
  // Value tags such as NAME have no closing tag, as SGML allows, and end at the line break. Only
  // the blocks around them are closed. FITID counts up from 900000, so no two records share one.
  static const std::string s = [] {
    std::string out = "OFXHEADER:100\r\nDATA:OFXSGML\r\n\r\n<OFX>\r\n<BANKTRANLIST>\r\n";
    for (int i = 0; out.size() < kTenMb; ++i)
      out += "<STMTTRN>\r\n<TRNTYPE>DEBIT\r\n<DTPOSTED>202401" + std::to_string(10 + i % 18) +
             "120000\r\n<TRNAMT>-" + std::to_string(i % 997) + ".25\r\n<FITID>" +
             std::to_string(900000 + i) + "\r\n<NAME>CARD PURCHASE " + std::to_string(i % 300) +
             "\r\n<MEMO>POS REF " + std::to_string(i) + "\r\n</STMTTRN>\r\n";
    return out + "</BANKTRANLIST>\r\n</OFX>\r\n";
  }();
  return s;
}
const std::string& ofx_dtposted_lines() {
  // One block holds 953,248 date tags, all without a value, each on its own line.
  static const std::string s =
      repeat_to(kTenMb, "<OFX><STMTTRN>\n", "<DTPOSTED>\n", "</STMTTRN></OFX>\n");
  return s;
}
const std::string& ofx_open_tags_one_line() {
  // The only line break is the last byte. A reader that looked for the end of the line from each
  // of the roughly 1.7 million NAME tags would take quadratic time.
  static const std::string s = repeat_to(kTenMb, "<OFX><STMTTRN><DTPOSTED>20240101<TRNAMT>1",
                                         "<NAME>", "</STMTTRN></OFX>\n");
  return s;
}
const std::string& ofx_unclosed_blocks() {
  // No </STMTTRN> occurs anywhere. A reader that searched for it afresh from each of the roughly
  // 400,000 openings would run to the end of the input every time.
  static const std::string s = repeat_to(kTenMb, "<OFX>\n", "<STMTTRN>\n<NAME>A &amp; B\n");
  return s;
}

// A name of nothing but '&': each one starts a reference that never ends.
const std::string& ofx_ampersand_run() {
  // No ';' occurs in the whole input, so a search for one from each '&' would cross all the rest.
  static const std::string s = repeat_to(kTenMb, "<OFX><STMTTRN><DTPOSTED>20240101<TRNAMT>1<NAME>",
                                         "&", "</STMTTRN></OFX>\n");
  return s;
}
// Names that open a CDATA section, again and again, none of them closed.
const std::string& ofx_cdata_unclosed() {
  // "]]>" is absent from the text, so a search for the end of a section cannot succeed from any of
  // the openings.
  static const std::string s = repeat_to(kTenMb, "<OFX><STMTTRN><DTPOSTED>20240101<TRNAMT>1",
                                         "<NAME><![CDATA[", "</STMTTRN></OFX>\n");
  return s;
}
// One name of CDATA openings, none closed.
const std::string& ofx_cdata_openings() {
  static const std::string s = repeat_to(kTenMb, "<OFX><STMTTRN><DTPOSTED>20240101<TRNAMT>1<NAME>",
                                         "<![CDATA[", "</STMTTRN></OFX>\n");
  return s;
}
// A thousand unclosed blocks before each closed one: every block is read.
const std::string& ofx_mixed_blocks() {
  static const std::string s = [] {
    // One unit is about 55 KB and is repeated about 190 times. From the first block of a unit, the
    // nearest closing tag lies a thousand blocks ahead.
    std::string unit;
    for (int i = 0; i < 1000; ++i)
      unit += "<STMTTRN>\n<DTPOSTED>20240201\n<TRNAMT>-1\n<NAME>SHOP " + std::to_string(i) + "\n";
    unit += "<STMTTRN><DTPOSTED>20240301<TRNAMT>-2<NAME>CLOSED</STMTTRN>\n";
    return repeat_to(kTenMb, "<OFX>\n", unit, "</OFX>\n");
  }();
  return s;
}

const std::string& qif_normal() {
  static const std::string s = [] {
    std::string out = "!Type:Bank\n";
    // Months run from 1 to 12 and days from 1 to 28, so every pair is a real date. The first
    // record is dated 1/1'24.
    for (int i = 0; out.size() < kTenMb; ++i)
      out += "D" + std::to_string(1 + i % 12) + "/" + std::to_string(1 + i % 28) + "'24\nT-" +
             std::to_string(i % 997) + ".25\nPCARD PURCHASE " + std::to_string(i % 300) +
             "\nMPOS REF " + std::to_string(i) + "\nLGroceries\n^\n";
    return out;
  }();
  return s;
}
// One record of memo lines, each appended to the description.
const std::string& qif_memo_lines() {
  // The record has no '^' line and ends with the input. Copying the whole description for each of
  // the roughly 953,000 memo lines would take quadratic time.
  static const std::string s = repeat_to(kTenMb, "D01/02/2024\nT1\n", "Mmemo text\n");
  return s;
}
// A million records with a date only: all row errors.
const std::string& qif_dates_only() {
  static const std::string s = repeat_to(kTenMb, "!Type:Bank\n", "D01/02/2024\n^\n");
  return s;
}

// A workbook of one sheet whose XML is about 10 MB, compressed.
std::string workbook_of(const std::string& sheet_rows) {
  const std::string ns = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
  // The sheet is reached by its relationship: rId1 in the workbook must match the Id in the rels
  // part, whose Target is relative to xl/.
  const std::string parts[][2] = {
      {"xl/workbook.xml",
       "<workbook " + ns +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet " + ns + "><sheetData>" + sheet_rows + "</sheetData></worksheet>"},
  };
  auto path = std::filesystem::temp_directory_path() / "vk-bench-book.xlsx";
  int err = 0;
  // ZIP_TRUNCATE discards whatever an interrupted run left under this fixed name.
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // The final 0 of zip_source_buffer leaves the memory with the caller. libzip reads it only when
  // the archive is closed, so parts must stay alive and unchanged until then.
  for (const auto& p : parts)
    zip_file_add(z, p[0].c_str(), zip_source_buffer(z, p[1].data(), p[1].size(), 0), 0);
  // This writes the archive to disk, so it must come before the file is read back.
  zip_close(z);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  return bytes;
}
const std::string& xlsx_normal() {
  static const std::string s = [] {
    std::string rows;
    // The size limit counts the XML before compression, so the returned workbook is smaller. Rows
    // start at 1, as in a sheet, and the text is stored inline, so no shared strings part is
    // needed.
    for (int r = 1; rows.size() < kTenMb; ++r) {
      std::string n = std::to_string(r);
      rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(45300 + r % 300) +
              "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>CARD PURCHASE " +
              std::to_string(r % 300) + "</t></is></c><c r=\"C" + n + "\"><v>-" +
              std::to_string(r % 997) + ".25</v></c></row>";
    }
    return workbook_of(rows);
  }();
  return s;
}
// Rows a thousand cells wide: every column look-up walks its row.
const std::string& xlsx_wide_rows() {
  static const std::string s = [] {
    std::string rows;
    // The cells carry no reference, so only their order gives their column. A row takes about 38
    // KB, which makes about 276 rows.
    for (int r = 1; rows.size() < kTenMb; ++r) {
      rows += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 0; c < 1000; ++c) rows += "<c t=\"inlineStr\"><is><t>x</t></is></c>";
      rows += "</row>";
    }
    return workbook_of(rows);
  }();
  return s;
}

// The default mapping with has_header off. It is used for the workbooks, whose first row is
// already data, and for the wide CSV input.
ImportMapping no_header() {
  ImportMapping m;
  m.has_header = false;
  return m;
}

// Times read(data) alone, including the release of its result at the end of each pass. The data is
// built while the argument is evaluated, before timing starts. Read may return any type with
// size(). The rows counter shows the last pass and reveals an input that suddenly yields a
// different number of records.
template <class Read>
void run_reader(benchmark::State& state, const std::string& data, Read read) {
  size_t rows = 0;
  for (auto _ : state) {
    auto r = read(data);
    rows = r.size();
    benchmark::DoNotOptimize(r);
  }
  // The 64-bit casts matter: 205 passes over 10 MB already exceed a signed 32-bit number. For
  // workbooks the rate counts compressed bytes, so it does not compare with that of the text
  // formats.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
  state.counters["rows"] = double(rows);
}

// These adapt each reader to the one-argument call in run_reader and fix its options, so the
// benchmarks of one format differ in their input and, for CSV, in the mapping.
auto csv = [](const std::string& d) { return read_csv(d, ImportMapping{}, Dropped::Report); };
auto csv_fixed = [](const std::string& d) { return read_csv(d, no_header(), Dropped::Report); };
auto ofx = [](const std::string& d) { return read_ofx(d, Dropped::Report); };
auto qif = [](const std::string& d) { return read_qif(d, "%m/%d/%Y", Dropped::Report); };
auto xlsx = [](const std::string& d) { return read_excel(d, no_header(), {}, Dropped::Report); };

void BM_Reader_Csv_Normal(benchmark::State& s) { run_reader(s, csv_normal(), csv); }
void BM_Reader_Csv_DoubledQuotes(benchmark::State& s) { run_reader(s, csv_quotes(), csv); }
void BM_Reader_Csv_WideRecord(benchmark::State& s) { run_reader(s, csv_wide(), csv_fixed); }
void BM_Reader_Csv_EveryRecordFaulty(benchmark::State& s) { run_reader(s, csv_faulty(), csv); }
void BM_Reader_Ofx_Normal(benchmark::State& s) { run_reader(s, ofx_normal(), ofx); }
void BM_Reader_Ofx_DtpostedLines(benchmark::State& s) { run_reader(s, ofx_dtposted_lines(), ofx); }
void BM_Reader_Ofx_OpenTagsOneLine(benchmark::State& s) {
  run_reader(s, ofx_open_tags_one_line(), ofx);
}
void BM_Reader_Ofx_UnclosedBlocks(benchmark::State& s) {
  run_reader(s, ofx_unclosed_blocks(), ofx);
}
void BM_Reader_Ofx_AmpersandRun(benchmark::State& s) { run_reader(s, ofx_ampersand_run(), ofx); }
void BM_Reader_Ofx_CdataUnclosed(benchmark::State& s) { run_reader(s, ofx_cdata_unclosed(), ofx); }
void BM_Reader_Ofx_CdataOpenings(benchmark::State& s) { run_reader(s, ofx_cdata_openings(), ofx); }
void BM_Reader_Ofx_MixedBlocks(benchmark::State& s) { run_reader(s, ofx_mixed_blocks(), ofx); }
void BM_Reader_Qif_Normal(benchmark::State& s) { run_reader(s, qif_normal(), qif); }
void BM_Reader_Qif_MemoLines(benchmark::State& s) { run_reader(s, qif_memo_lines(), qif); }
void BM_Reader_Qif_DatesOnly(benchmark::State& s) { run_reader(s, qif_dates_only(), qif); }
void BM_Reader_Xlsx_Normal(benchmark::State& s) { run_reader(s, xlsx_normal(), xlsx); }
void BM_Reader_Xlsx_WideRows(benchmark::State& s) { run_reader(s, xlsx_wide_rows(), xlsx); }

BENCHMARK(BM_Reader_Csv_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Csv_DoubledQuotes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Csv_WideRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Csv_EveryRecordFaulty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_DtpostedLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_OpenTagsOneLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_UnclosedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_AmpersandRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_CdataUnclosed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_CdataOpenings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Ofx_MixedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Qif_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Qif_MemoLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Qif_DatesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Xlsx_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reader_Xlsx_WideRows)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------ memory

using vk::bench::current_kib;
using vk::bench::peak_kib;
using vk::bench::reset_peak;

// Writes the file once per process and returns its path. The stream is closed when the lambda
// returns, so the file is complete before its size is taken. It stays in the temporary directory,
// and the next process to need it overwrites it.
const std::filesystem::path& csv_file_64mb() {
  static const std::filesystem::path p = [] {
    auto path = std::filesystem::temp_directory_path() / "vk-bench-statement-64mb.csv";
    std::ofstream out(path, std::ios::binary);
    out << "Date,Description,Amount\n";
    // The header line is 24 bytes with its line break. Counting by hand avoids asking the stream
    // for its position on each row.
    size_t size = 24;
    for (int i = 0; size < (size_t(64) << 20); ++i) {
      std::string line = "01/" + std::to_string(10 + i % 18) + "/2024,CARD PURCHASE " +
                         std::to_string(i % 977) + ",-" + std::to_string(i % 997) + ".25\n";
      size += line.size();
      out << line;
    }
    return path;
  }();
  return p;
}

// Reports how far the resident set rises above its starting level while work runs. Work takes the
// path and returns a row count. The file is made before the loop, so writing it is not counted.
template <class Work>
void peak_memory(benchmark::State& state, Work work) {
  const auto& path = csv_file_64mb();
  const double file_mib = double(std::filesystem::file_size(path)) / (1 << 20);
  double peak = 0;
  for (auto _ : state) {
    // What an earlier benchmark freed and the allocator kept would be
    // reused here unseen: it goes back to the system first.
    malloc_trim(0);
    // The order matters: the level is read after the trim, and the peak is reset just before the
    // work, so that earlier peaks do not count.
    const long before = current_kib();
    reset_peak();
    size_t rows = work(path);
    benchmark::DoNotOptimize(rows);
    // KiB become MiB. A start of 61,440 and a peak of 122,880 give 60 MiB, or about 0.94 of a 64
    // MiB file. Each pass overwrites the value.
    peak = double(peak_kib() - before) / 1024;
    state.counters["rows"] = double(rows);
  }
  state.counters["file_MiB"] = file_mib;
  state.counters["peak_rss_MiB"] = peak;
  state.counters["peak_per_file_size"] = peak / file_mib;
}

// The result is a temporary, freed before the peak is read, so its memory shows only because a
// peak is measured and not the current level.
void BM_PeakMemory_Preview_Csv64MB(benchmark::State& s) {
  peak_memory(s, [](const auto& p) { return preview_import(p, ImportMapping{}).size(); });
}
void BM_PeakMemory_ImportRead_Csv64MB(benchmark::State& s) {
  peak_memory(
      s, [](const auto& p) { return import_file(p, ImportMapping{}, Dropped::Report).size(); });
}
// One pass is enough for a peak. Without the fixed count the library would choose its own number
// of passes, and only the last would be reported.
BENCHMARK(BM_PeakMemory_Preview_Csv64MB)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory_ImportRead_Csv64MB)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
