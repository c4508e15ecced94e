/*
 * Builds small XLSX workbooks from hand-written XML and checks the rows, column names and error
 * messages that the Excel reader gives back. A test's cells go through workbook(), which wraps
 * them in the parts of a two-sheet workbook, and zip_bytes(), which packs the parts with libzip;
 * the bytes then go to read_excel or read_excel_columns, or to a file for import_file. Expected
 * rows come from row() and left_out() and are compared as whole RawTransaction values, so an
 * unexpected value in a further field fails too. Failures are compared by their full message text.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <map>

#include "importer_test_support.h"
#include "services/importer/excel_reader.h"
#include "services/importer/importer.h"

namespace vk::services::importer {
namespace {

using testing::error_text;

// The four trailing members stay empty, so a comparison with this row also demands that the reader
// filled in none of them.
RawTransaction row(std::string date, std::string description, std::string amount) {
  return RawTransaction{std::move(date), std::move(description), std::move(amount), {}, {}, {}, {}};
}

// The form a skipped record takes under Dropped::Report: no date, description or amount, just the
// reason.
RawTransaction left_out(std::string reason) {
  RawTransaction r;
  r.reader_error = std::move(reason);
  return r;
}

// A workbook of the given parts, built with libzip, as bytes.
std::string zip_bytes(const std::map<std::string, std::string>& parts) {
  testing::TempDir dir;
  auto path = dir.path() / "book.xlsx";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const auto& [name, data] : parts) {
    // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it
    // and reads it as late as zip_close. That works because parts is a reference to a map that
    // outlives this function, and name and data refer into it rather than to copies.
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  // libzip writes the archive here, not in zip_file_add, so the file can be read back only after
  // this call has succeeded.
  if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Must stay above kStyles, which is built from it at start-up: namespace-scope strings of one
// source file are initialised in the order of their definitions.
const std::string kNs = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";

// Sheet "Statement" comes first in the workbook but its relation rId7 is listed second, behind
// rId8, and has an absolute target while the other is relative. A reader that took the first
// relation instead of following r:id would land on sheet2, whose single cell holds 1, and the
// expected rows would not match.
std::map<std::string, std::string> workbook(const std::string& sheet_data,
                                            const std::string& shared = "",
                                            const std::string& styles = "") {
  std::map<std::string, std::string> parts = {
      {"[Content_Types].xml",
       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
      {"xl/workbook.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><workbook )" + kNs +
           R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Statement" sheetId="1" r:id="rId7"/><sheet name="Other" sheetId="2" r:id="rId8"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId8" Target="worksheets/sheet2.xml"/><Relationship Id="rId7" Target="/xl/worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0" encoding="UTF-8"?><worksheet )" + kNs +
                                       "><sheetData>" + sheet_data + "</sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml",
       "<worksheet " + kNs +
           R"(><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"},
  };
  // An empty argument leaves the part out of the archive altogether, so tests without shared
  // strings or styles also cover workbooks that lack those parts.
  if (!shared.empty()) parts["xl/sharedStrings.xml"] = shared;
  if (!styles.empty()) parts["xl/styles.xml"] = styles;
  return parts;
}

// An item's position is the index that a t="s" cell refers to. Items are put in as raw XML, so the
// caller supplies the t or r elements and escapes special characters itself.
std::string sst(const std::vector<std::string>& items) {
  std::string s = "<sst " + kNs + ">";
  for (const auto& i : items) s += "<si>" + i + "</si>";
  return s + "</sst>";
}

// Styles: 0 general, 1 built-in date (14), 2 custom date, 3 custom number.
const std::string kStyles =
    "<styleSheet " + kNs +
    R"(><numFmts count="2"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="&quot;USD&quot;\ #,##0.00;[Red]\-#,##0.00"/></numFmts>)"
    R"(<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)";

// Uses the default size limits and the default handling of dropped rows, under which a row without
// a description vanishes without a report.
std::vector<RawTransaction> read(const std::map<std::string, std::string>& parts,
                                 const ImportMapping& mapping = {}) {
  return read_excel(zip_bytes(parts), mapping);
}

// Covers each cell type in one sheet. Numbers come back as plain number text even under a date
// style: B4 stays 45306 and B5 stays 45307.75. A formula cell gives its stored value, a boolean
// gives true, and an error cell gives its error text.
TEST(ImporterExcel, CellTypesFromTheUsedArea) {
  // The used area starts at B3: row 0 is sheet row 3, column 0 is column B.
  const std::string cells =
      R"(<row r="3"><c r="B3" t="s"><v>0</v></c><c r="C3" t="s"><v>1</v></c><c r="D3" t="s"><v>2</v></c></row>)"
      R"(<row r="4"><c r="B4" s="1"><v>45306</v></c><c r="C4" t="s"><v>3</v></c><c r="D4"><v>-12.50</v></c></row>)"
      R"(<row r="5"><c r="B5" s="2"><v>45307.75</v></c><c r="C5" t="inlineStr"><is><t>Refund</t></is></c><c r="D5" s="3"><v>1234.5</v></c></row>)"
      R"(<row r="6"><c r="B6" t="str"><f>TEXT(B4)</f><v>01/20/2024</v></c><c r="C6" t="b"><v>1</v></c><c r="D6" t="e"><v>#DIV/0!</v></c></row>)"
      R"(<row r="7"><c r="B7" t="d"><v>2024-01-21T00:00:00</v></c><c r="C7" t="s"><v>4</v></c><c r="E7" s="1"/></row>)"
      R"(<row r="8"><c r="B8"><v>45310</v></c></row>)"
      R"(<row r="9"><c r="B9" t="str"><v>01/22/2024</v></c><c r="C9" t="inlineStr"><is><r><t>Sh</t></r><r><t xml:space="preserve">op </t></r><rPh><t>x</t></rPh></is></c><c r="D9" t="inlineStr"><is><t>$1,234.00</t></is></c></row>)";
  // Indexes 0 to 2 are the header and 4 is Fee. Index 3 is rich text in two runs, which are joined
  // and unescaped to "Coffee & Cake".
  auto shared = sst({"<t>Date</t>", "<t>Description</t>", "<t>Amount</t>",
                     "<r><t>Coffee &amp; </t></r><r><t>Cake</t></r>", "<t>Fee</t>"});
  // Row 8 has a date but no description and so yields nothing. The number -12.50 loses its
  // trailing zero because it passes through a double, while the text $1,234.00 keeps both decimals
  // and loses just the sign and the separator. In C9 the phonetic run x is left out and the blank
  // after "op" is kept.
  EXPECT_EQ(read(workbook(cells, shared, kStyles)),
            (std::vector<RawTransaction>{
                row("45306", "Coffee & Cake", "-12.5"),
                row("45307.75", "Refund", "1234.5"),
                row("01/20/2024", "true", "#DIV/0!"),
                row("2024-01-21T00:00:00", "Fee", ""),  // empty cell inside the area
                row("01/22/2024", "Shop ", "1234.00"),
            }))
      << "the styled cell E7 without a value does not widen the area";
}

TEST(ImporterExcel, HeaderNamesComeFromTextAndNumberCellsOnly) {
  const std::string cells =
      R"(<row r="1"><c r="A1" t="inlineStr"><is><t>AMOUNT</t></is></c><c r="B1" t="inlineStr"><is><t>Description</t></is></c><c r="C1"><v>7</v></c><c r="D1" s="1"><v>45306</v></c><c r="E1" t="b"><v>0</v></c></row>)"
      R"(<row r="2"><c r="A2"><v>-1</v></c><c r="B2" t="inlineStr"><is><t>Shop</t></is></c><c r="C2" t="str"><v>01/02/2024</v></c><c r="D2" t="str"><v>X</v></c><c r="E2" t="str"><v>Y</v></c></row>)";
  ImportMapping m;
  // The two other columns keep their default names; the header AMOUNT still matches "Amount", as
  // case does not count.
  m.date_column = "7";  // a number cell names its column
  EXPECT_EQ(read(workbook(cells, "", kStyles), m),
            std::vector<RawTransaction>{row("01/02/2024", "Shop", "-1")});
  // The date column remains "7" and still resolves, so the error can come only from the
  // description column.
  m.description_column = "45306";  // a date cell names nothing
  EXPECT_EQ(error_text([&] { read(workbook(cells, "", kStyles), m); }),
            "Excel error: the header has no column named '45306'");
  m.description_column = "false";  // nor does a boolean
  EXPECT_EQ(error_text([&] { read(workbook(cells, "", kStyles), m); }),
            "Excel error: the header has no column named 'false'");
}

TEST(ImporterExcel, SkipRowsHeaderAndFixedColumns) {
  const std::string cells =
      R"(<row r="1"><c r="A1" t="str"><v>Bank export</v></c></row>)"
      R"(<row r="2"><c r="A2" t="str"><v>Account 1</v></c></row>)"
      R"(<row r="3"><c r="A3" t="str"><v>Description</v></c><c r="B3" t="str"><v>Date</v></c></row>)"
      R"(<row r="4"><c r="A4" t="str"><v>Shop</v></c><c r="B4" t="str"><v>01/02/2024</v></c></row>)";
  ImportMapping m;
  // Sheet rows 1 and 2 are passed over and row 3 becomes the header.
  m.skip_rows = 2;
  // The header names no amount column.
  EXPECT_EQ(error_text([&] { read(workbook(cells), m); }),
            "Excel error: the header has no column named 'Amount'");

  // Without a header the columns go by position: first date, then description, then amount. This
  // sheet has the description first, so Shop lands in the date field and the date in the
  // description. There is no third column, and the missing amount reads as 0.
  m.has_header = false;
  m.skip_rows = 3;
  EXPECT_EQ(read(workbook(cells), m), std::vector<RawTransaction>{row("Shop", "01/02/2024", "0")});
}

TEST(ImporterExcel, TheHeaderBelowATitleIsFound) {
  const std::string cells =
      R"(<row r="1"><c r="A1" t="str"><v>Kontoauszug</v></c></row>)"
      R"(<row r="2"><c r="A2" t="str"><v>Konto</v></c><c r="B2" t="str"><v>DE12 3456</v></c></row>)"
      R"(<row r="4"><c r="A4" t="str"><v>Datum</v></c><c r="B4" t="str"><v>Text</v></c><c r="D4" t="str"><v>Betrag</v></c></row>)"
      R"(<row r="5"><c r="A5" t="str"><v>15.01.2024</v></c><c r="B5" t="str"><v>Miete</v></c><c r="C5" t="str"><v>x</v></c><c r="D5" t="str"><v>-1.006,60</v></c></row>)"
      R"(<row r="6"><c r="A6" t="str"><v>16.01.2024</v></c><c r="D6"><v>5</v></c></row>)";
  // The unnamed column C keeps its place as an empty name, so that positions still match the
  // sheet. A column past the last header cell adds no name: the second workbook below has data in
  // C2 but answers two names.
  EXPECT_EQ(read_excel_columns(zip_bytes(workbook(cells))),
            (std::vector<std::string>{"Datum", "Text", "", "Betrag"}));
  ImportMapping m;
  m.date_column = "Datum";
  m.description_column = "text";
  m.amount_column = "Betrag";
  // The row number in the reason is that of the sheet: row 3 is absent from the XML, yet the
  // record is reported as row 6, not 5. The description column is found although the mapping
  // writes "text" and the sheet "Text", and -1.006,60 is read with a decimal comma as -1006.60.
  EXPECT_EQ(read_excel(zip_bytes(workbook(cells)), m, {}, Dropped::Report),
            (std::vector<RawTransaction>{row("15.01.2024", "Miete", "-1006.60"),
                                         left_out("No description (row 6)")}));
  // A workbook whose first row is its header answers that row.
  EXPECT_EQ(
      read_excel_columns(zip_bytes(workbook(
          R"(<row r="1"><c r="A1" t="str"><v>Date</v></c><c r="B1" t="str"><v>Amount</v></c></row>)"
          R"(<row r="2"><c r="A2" t="str"><v>01/02/2024</v></c><c r="B2"><v>3</v></c><c r="C2"><v>1</v></c></row>)"))),
      (std::vector<std::string>{"Date", "Amount"}));
}

// XlsxLimits takes, in this order, the largest size of one part, the largest total size and the
// largest number of cells, both sizes counted uncompressed.
TEST(ImporterExcel, CapsOnCellsAndInflatedSize) {
  std::string cells;
  for (int r = 1; r <= 30; ++r)
    cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
             "\"><v>1</v></c></row>";
  ImportMapping m;
  m.has_header = false;
  // The sheet has 30 cells, one per row. A limit of 29 fails and the limit of 30 below passes, so
  // the limit itself is still allowed.
  EXPECT_EQ(error_text([&] {
              read_excel(zip_bytes(workbook(cells)), m, XlsxLimits{1 << 20, 1 << 20, 29});
            }),
            "Excel error: the first sheet holds more than 29 cells");
  EXPECT_EQ(read_excel(zip_bytes(workbook(cells)), m, XlsxLimits{1 << 20, 1 << 20, 30}).size(), 0u)
      << "rows without a description";
  // The part limit of 1 MiB and the 100 cells are out of reach here, which leaves the total of
  // 1500 bytes as the one limit that can fail.
  EXPECT_EQ(error_text([&] {
              read_excel(zip_bytes(workbook(cells)), m, XlsxLimits{1 << 20, 1500, 100});
            }),
            "Excel error: the workbook is larger than 1500 bytes uncompressed");
}

TEST(ImporterExcel, NoEntityOfADocumentTypeIsExpanded) {
  const std::string shared =
      R"(<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY big "EXPANDED"><!ENTITY file SYSTEM "file:///etc/passwd">]>)"
      "<sst " +
      kNs + "><si><t>&big;&file;Shop</t></si></sst>";
  const std::string cells =
      R"(<row r="1"><c r="A1"><v>45306</v></c><c r="B1" t="s"><v>0</v></c><c r="C1"><v>1</v></c></row>)";
  ImportMapping m;
  m.has_header = false;
  // Both references stay in the description letter for letter. Neither the internal entity's text
  // nor the content of the named file may appear.
  EXPECT_EQ(read(workbook(cells, shared), m),
            std::vector<RawTransaction>{row("45306", "&big;&file;Shop", "1")});
}

TEST(ImporterExcel, Errors) {
  const std::string ok_cells = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
  auto no_sheets = workbook(ok_cells);
  no_sheets["xl/workbook.xml"] = "<workbook " + kNs + "><sheets/></workbook>";
  // The 2000 blanks are valid between rows and shrink to little in the archive, so the 1024-byte
  // limit is exceeded only if inflated bytes are counted.
  auto big = workbook(ok_cells + std::string(2000, ' '));
  struct Case {
    const char* name;
    std::function<void()> run;
    std::string expected;
  } cases[] = {
      {"older XLS workbook",
       [] { read_excel("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'), {}); },
       "Excel error: Zip error: Not a zip archive"},
      {"empty file", [] { read_excel("", {}); }, "Excel error: Zip error: Not a zip archive"},
      {"no sheets", [&] { read(no_sheets); }, "Excel error: No sheets found"},
      {"part above the cap", [&] { read_excel(zip_bytes(big), {}, XlsxLimits{1024}); },
       "Excel error: workbook part xl/worksheets/sheet1.xml is larger than 1024 bytes "
       "uncompressed"},
      {"bad number", [] { read(workbook(R"(<row><c r="B2"><v>12,5</v></c></row>)")); },
       "Excel error: cell B2: invalid number '12,5'"},
      {"shared string out of range",
       [] { read(workbook(R"(<row><c r="A1" t="s"><v>3</v></c></row>)")); },
       "Excel error: cell A1: no shared string at index '3'"},
      {"reference beyond the sheet",
       [] { read(workbook(R"(<row><c r="XFE1"><v>1</v></c></row>)")); },
       "Excel error: invalid cell reference 'XFE1'"},
      {"broken XML", [] { read(workbook("<row><c>")); },
       "Excel error: XML error in xl/worksheets/sheet1.xml: Start-end tags mismatch"},
  };
  // XFE is column 16385, one past the last column XFD. The index 3 case has no shared string part
  // at all, and the part limit is reported with the name of the part.
  for (const auto& c : cases) EXPECT_EQ(error_text(c.run), c.expected) << c.name;
}

TEST(ImporterExcel, FilesNamedXlsAreReadAsWorkbooks) {
  testing::TempDir dir;
  const std::string cells =
      R"(<row r="1"><c r="A1"><v>45306</v></c><c r="B1" t="str"><v>Shop</v></c><c r="C1"><v>-3</v></c></row>)";
  ImportMapping m;
  m.has_header = false;
  // The upper-case extension is deliberate: the reader must be picked without regard to case, and
  // the content is then read as a zipped workbook.
  auto xls = dir.write("statement.XLS", zip_bytes(workbook(cells)));
  EXPECT_EQ(import_file(xls, m), std::vector<RawTransaction>{row("45306", "Shop", "-3")});
  // The same extension over 512 bytes that are no zip archive gives the reader's error, not an
  // empty result.
  auto old = dir.write("old.xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(504, '\0'));
  EXPECT_EQ(error_text([&] { import_file(old, m); }), "Excel error: Zip error: Not a zip archive");
}

TEST(ImporterExcel, NumberTexts) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {45123, "45123"},
      {-12.5, "-12.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {123456.789, "123456.789"},
      {-0.0, "-0"},
      {0, "0"},
  };
  // The text is the shortest one that reads back as the same double, written without an exponent:
  // 1e21 becomes a 1 with 21 zeros and 1.5e-7 becomes 0.00000015. Negative zero keeps its sign.
  for (const auto& c : cases) EXPECT_EQ(format_cell_number(c.v), c.text) << c.text;
}

TEST(ImporterExcel, CellTextThatIsNotUtf8IsRefused) {
  ImportMapping m;
  m.has_header = false;
  // The two bytes stand in an ordinary literal because a raw one would keep the backslashes as
  // text.
  const std::string inline_cell = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>)" +
                                  std::string("\xFF\xFE") + "</t></is></c></row>";
  EXPECT_EQ(error_text([&] { read_excel(zip_bytes(workbook(inline_cell)), m); }),
            "Excel error: Cell A1 holds text that is not valid UTF-8");
  // The faulty bytes are in the shared string part, but the message must name the cell that uses
  // them, B2.
  const std::string shared_cell = R"(<row r="2"><c r="B2" t="s"><v>0</v></c></row>)";
  EXPECT_EQ(
      error_text([&] { read_excel(zip_bytes(workbook(shared_cell, sst({"<t>Caf\xE9</t>"}))), m); }),
      "Excel error: Cell B2 holds text that is not valid UTF-8");
}

}  // namespace
}  // namespace vk::services::importer
