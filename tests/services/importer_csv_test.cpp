/*
 * Checks how CSV statements become raw transactions: text and a column mapping go into read_csv,
 * and the rows that come out are compared whole with expected ones. Along the way the reader picks
 * the separator, finds the mapped columns, cleans up amounts and decides which records are left
 * out. Records it cannot use are dropped quietly unless Dropped::Report is passed, in which case
 * they come back as rows holding just a reason. Problems that concern the whole input, such as a
 * missing column or invalid UTF-8, are thrown. The last test goes through real files instead of
 * text in memory.
 */
#include <gtest/gtest.h>

#include "importer_test_support.h"
#include "services/importer/csv_reader.h"
#include "services/importer/importer.h"

namespace vk::services::importer {
namespace {

using testing::error_text;

// Builds an expected row. An unset debit or credit means that the reader found no such column,
// while "" means that the column is there and its field is empty; the comparison tells the two
// apart.
RawTransaction row(std::string date, std::string description, std::string amount,
                   std::optional<std::string> debit = {}, std::optional<std::string> credit = {}) {
  return RawTransaction{std::move(date),  std::move(description), std::move(amount),
                        std::move(debit), std::move(credit),      std::nullopt,
                        std::nullopt};
}

// Built from JSON, as the interface sends a mapping.
ImportMapping debit_credit() {
  // Names only the two columns, so date, description and amount keep the mapping's defaults, which
  // the headers in these tests rely on.
  return models::decode<ImportMapping>(
      models::Json::parse(R"({"debit_column":"Debit","credit_column":"Credit"})"));
}

// The expected form of a reported record: a reason with everything else at its default, so a
// comparison also fails if part of the bad record leaks into the row.
RawTransaction left_out(std::string reason) {
  RawTransaction r;
  r.reader_error = std::move(reason);
  return r;
}

ImportMapping no_header() {
  ImportMapping m;
  m.has_header = false;
  return m;
}

// Quotes protect separators and line ends, and a doubled quote stands for one. Text after a
// closing quote is appended, so "ab"cd reads as abcd. Amounts are cleaned as well: "$1,234.50"
// becomes 1234.50 and " 7 " becomes 7, while 1" is no number and passes through unchanged.
TEST(ImporterCsv, QuotedFieldsKeepCommasNewlinesAndQuotes) {
  const std::string data =
      "Date,Description,Amount\n"
      "01/02/2024,\"Shop, Inc.\nBranch 2\",\"$1,234.50\"\n"
      "01/03/2024,\"Say \"\"hi\"\"\",-3\n"
      "01/04/2024,\"ab\"cd,\" 7 \"\n"
      "01/05/2024,\"Line \"\"one\"\"\nline two\",\"1\"\"\"\n";
  EXPECT_EQ(read_csv(data, {}), (std::vector<RawTransaction>{
                                    row("01/02/2024", "Shop, Inc.\nBranch 2", "1234.50"),
                                    row("01/03/2024", "Say \"hi\"", "-3"),
                                    row("01/04/2024", "abcd", "7"),
                                    row("01/05/2024", "Line \"one\"\nline two", "1\""),
                                }));
}

// The open quote swallows the rest of the input, line end included. That leaves two fields, so the
// amount falls back to "0".
TEST(ImporterCsv, UnclosedQuoteAtEndIsOneField) {
  EXPECT_EQ(read_csv("01/05/2024,\"open, still\nopen", no_header()),
            std::vector<RawTransaction>{row("01/05/2024", "open, still\nopen", "0")});
}

TEST(ImporterCsv, LineEndsAndEmptyLines) {
  // Each line end is tried with an empty line after the header, which must not become a record,
  // and with a last record that has no line end.
  for (std::string_view eol : {"\n", "\r\n", "\r"}) {
    std::string data = "Date,Description,Amount" + std::string(eol) + std::string(eol) +
                       "01/02/2024,Shop,5" + std::string(eol) + "01/03/2024,Bar,6";
    EXPECT_EQ(read_csv(data, {}), (std::vector<RawTransaction>{row("01/02/2024", "Shop", "5"),
                                                               row("01/03/2024", "Bar", "6")}))
        << "line end " << ::testing::PrintToString(std::string(eol));
  }
}

TEST(ImporterCsv, HeaderNamesMatchAfterLowerCasingOnly) {
  // "DATE" matches the mapping's "Date"; " Date" does not (no trimming).
  EXPECT_EQ(read_csv("Amount,DESCRIPTION,DATE, Date\n5,Shop,01/02/2024,X\n", {}),
            std::vector<RawTransaction>{row("01/02/2024", "Shop", "5")});
  // Of two names equal after lower-casing the later column wins.
  EXPECT_EQ(read_csv("Date,Description,Amount,amount\n01/02/2024,Shop,1,2\n", {}),
            std::vector<RawTransaction>{row("01/02/2024", "Shop", "2")});
  // Non-ASCII names are lower-cased too.
  ImportMapping m;
  // The mapping is in upper case and the header in lower case, so the match needs both sides
  // folded, umlauts included.
  m.description_column = "BESCHREIBUNG ÄÖ";
  EXPECT_EQ(read_csv("Date,Amount,beschreibung äö\n01/02/2024,3,Laden\n", m),
            std::vector<RawTransaction>{row("01/02/2024", "Laden", "3")});
}

// Without a header the mapping's names play no part: the first field is the date, the second the
// description and the third the amount, and the first line is already data.
TEST(ImporterCsv, FixedColumnsWithoutHeaderOrMatchingNames) {
  EXPECT_EQ(
      read_csv("01/02/2024,Shop,5\n01/03/2024,Bar,6\n", no_header()),
      (std::vector<RawTransaction>{row("01/02/2024", "Shop", "5"), row("01/03/2024", "Bar", "6")}));
  // A record without an amount field gives "0".
  EXPECT_EQ(read_csv("01/02/2024,Shop\n", no_header()),
            std::vector<RawTransaction>{row("01/02/2024", "Shop", "0")});
}

// Empty means no characters at all. The third record has spaces around its date and description,
// and these are kept as written.
TEST(ImporterCsv, RowsWithoutDateOrDescriptionAreDropped) {
  EXPECT_EQ(read_csv("Date,Description,Amount\n,Shop,1\n01/02/2024,,2\n 01/03/2024 , Bar ,3\n", {}),
            std::vector<RawTransaction>{row(" 01/03/2024 ", " Bar ", "3")});
}

// When both columns exist the amount column is ignored, hence no 9 in the results. A debit turns
// negative, 12.50 giving -12.50, and a debit of 0 or 0.00 yields to the credit beside it. If both
// are empty the amount is "0". The debit and credit fields keep their raw text, such as " 7 ", and
// only the amount is cleaned.
TEST(ImporterCsv, DebitAndCreditColumns) {
  const ImportMapping m = debit_credit();
  const std::string data =
      "Date,Description,Amount,Debit,Credit\n"
      "01/01/2024,a,9,12.50,\n"
      "01/02/2024,b,9,0.00,\"$1,200.00\"\n"
      "01/03/2024,c,9,,\n"
      "01/04/2024,d,9,$0.00,\n"
      "01/05/2024,e,9, 7 ,\n"
      "01/06/2024,f,9,0,3\n";
  EXPECT_EQ(read_csv(data, m), (std::vector<RawTransaction>{
                                   row("01/01/2024", "a", "-12.50", "12.50", ""),
                                   row("01/02/2024", "b", "1200.00", "0.00", "$1,200.00"),
                                   row("01/03/2024", "c", "0", "", ""),
                                   row("01/04/2024", "d", "-0.00", "$0.00", ""),
                                   row("01/05/2024", "e", "-7", " 7 ", ""),
                                   row("01/06/2024", "f", "3", "0", "3"),
                               }));
}

// One column of the pair is not enough, so the amount comes from its own column with its sign, -4.
// The debit text is still stored, and credit stays unset.
TEST(ImporterCsv, DebitWithoutCreditColumnUsesAmountColumn) {
  const ImportMapping m = debit_credit();
  EXPECT_EQ(read_csv("Date,Description,Amount,Debit\n01/01/2024,a,-4,4\n", m),
            std::vector<RawTransaction>{row("01/01/2024", "a", "-4", "4")});
}

// The header does not count towards skip_rows, so 2 skips the first two data records. The second
// has a field too many, and this goes unnoticed because it is skipped.
TEST(ImporterCsv, SkipRowsCountsDataRecordsAfterHeader) {
  ImportMapping m;
  m.skip_rows = 2;
  const std::string data =
      "Date,Description,Amount\n"
      "01/01/2024,skipped,1\n"
      "01/02/2024,skipped,2,faulty but skipped\n"
      "01/03/2024,kept,3\n";
  EXPECT_EQ(read_csv(data, m), std::vector<RawTransaction>{row("01/03/2024", "kept", "3")});

  // Outside the skipped records the faulty record is a row left out.
  ImportMapping one = m;
  one.skip_rows = 1;
  // Record numbers start at 0 with the header, while lines start at 1. The byte is where the
  // record begins: 24 for the header line plus 21 for the first record gives 45.
  EXPECT_EQ(read_csv(data, one, Dropped::Report),
            (std::vector<RawTransaction>{
                left_out("CSV error: record 2 (line: 3, byte: 45): found record with 4 fields, "
                         "but the previous record has 3 fields"),
                row("01/03/2024", "kept", "3")}));
}

TEST(ImporterCsv, FieldCountErrorPositions) {
  struct Case {
    const char* name;
    std::string data;
    bool header;
    std::string expected;
  } cases[] = {
      {"newline inside quotes counts as a line",
       "Date,Description,Amount\n01/02/2024,\"Two\nlines\",5\n01/03/2024,Shop\n", true,
       "CSV error: record 2 (line: 4, byte: 49): found record with 2 fields, but "
       "the previous record has 3 fields"},
      {"CRLF: the record starts after the CR, before its LF",
       "Date,Description,Amount\r\n01/02/2024,Shop,5\r\n01/03/2024,Shop,5,x\r\n", true,
       "CSV error: record 2 (line: 2, byte: 43): found record with 4 fields, but "
       "the previous record has 3 fields"},
      {"empty lines belong to the record after them", "a,b\n\nc\n", false,
       "CSV error: record 1 (line: 2, byte: 4): found record with 1 fields, but "
       "the previous record has 2 fields"},
  };
  for (const auto& c : cases) {
    ImportMapping m;
    m.has_header = c.header;
    std::vector<RawTransaction> rows = read_csv(c.data, m, Dropped::Report);
    // back() needs at least one row, so the test must stop here if nothing was reported.
    ASSERT_FALSE(rows.empty()) << c.name;
    EXPECT_EQ(rows.back().reader_error, c.expected) << c.name;
  }
}

// Unlike a wrong field count, bad UTF-8 ends the whole read, even without Dropped::Report. Fields
// and bytes count from 0: in "Caf\xE9" the bad byte has index 3, and byte 24 is the start of the
// record, not of the field.
TEST(ImporterCsv, InvalidUtf8Errors) {
  EXPECT_EQ(error_text([] { read_csv("Date,Description,Amount\n01/02/2024,Caf\xE9,5\n", {}); }),
            "CSV error: CSV parse error: record 1 (line 2, field: 1, byte: 24): invalid utf-8: "
            "invalid UTF-8 in field 1 near byte index 3");
  EXPECT_EQ(error_text([] { read_csv_columns("D\xFFte,Description\n"); }),
            "CSV error: CSV parse error: record 0 (line 1, field: 0, byte: 0): invalid utf-8: "
            "invalid UTF-8 in field 0 near byte index 1");
  // An invalid record among the skipped ones is passed over.
  ImportMapping m;
  m.skip_rows = 1;
  EXPECT_EQ(read_csv("Date,Description,Amount\n01/02/2024,Caf\xE9,5\n01/03/2024,Bar,6\n", m),
            std::vector<RawTransaction>{row("01/03/2024", "Bar", "6")});
}

TEST(ImporterCsv, ColumnsAreTheHeaderAsWritten) {
  // Names come back with their spaces and case, because a mapping has to name them as the file
  // does. Only the quotes around a name are taken off.
  EXPECT_EQ(read_csv_columns(" Date ,DESCRIPTION,\"Amount, USD\"\n1,2,3\n"),
            (std::vector<std::string>{" Date ", "DESCRIPTION", "Amount, USD"}));
  // The literal is split because D is a hex digit and would otherwise be read as part of the last
  // escape.
  EXPECT_EQ(read_csv_columns("\xEF\xBB\xBF"
                             "Date,Amount\n"),
            (std::vector<std::string>{"Date", "Amount"}))
      << "a byte order mark is not part of the first name";
  EXPECT_EQ(read_csv_columns(""), std::vector<std::string>{});
}

TEST(ImporterCsv, SeparatorFromTheHeaderLine) {
  // The description contains a comma, so splitting at commas would tear the records apart. The
  // amount -1.006,60 has a point for thousands and a comma for decimals and must come out as
  // -1006.60.
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"semicolons with decimal commas",
       "Date;Description;Amount\n15.01.2024;B\xC3\xA4"
       "ckerei, Filiale 2;-1.006,60\n"},
      {"tabs",
       "Date\tDescription\tAmount\n15.01.2024\tB\xC3\xA4"
       "ckerei, Filiale 2\t-1.006,60\n"},
      {"quoted names with commas inside",
       "\"Date, booked\";\"Description\";Amount\n15.01.2024;B\xC3\xA4"
       "ckerei, Filiale 2;-1.006,60\n"},
  };
  for (const auto& c : cases) {
    ImportMapping m;
    // The third header names its date column differently, so the default mapping would not find
    // it.
    if (c.data.starts_with('"')) m.date_column = "Date, booked";
    EXPECT_EQ(read_csv(c.data, m), std::vector<RawTransaction>{row("15.01.2024",
                                                                   "B\xC3\xA4"
                                                                   "ckerei, Filiale 2",
                                                                   "-1006.60")})
        << c.name;
  }
  // Counts separators in the header line: two semicolons beat one comma. In the next check both
  // occur once, and the three semicolons on the second line have no say. Without a separator the
  // answer is a comma.
  EXPECT_EQ(detect_csv_separator("a;b,c;d\n"), ';');
  EXPECT_EQ(detect_csv_separator("a;b,c\n1;2;3;4\n"), ',') << "a tie goes to the comma";
  EXPECT_EQ(detect_csv_separator("\"a;b\",c\n"), ',') << "quoted text does not count";
  EXPECT_EQ(detect_csv_separator("Date\n"), ',');
}

// The record of empty fields yields no row but still counts, so the last line is record 6. Byte
// positions leave out the byte order mark: 115 is the offset after its 3 bytes. "1,5" is read as a
// decimal comma, while "1,2345" fits no number format and stays as it is.
TEST(ImporterCsv, RowsLeftOutAreReportedAndTheRestIsRead) {
  const std::string data =
      "\xEF\xBB\xBF\"Date\",\"Description\",\"Amount\"\n"  // a byte order mark before a quote
      "01/02/2024,Shop,\"1,5\"\n"
      "01/03/2024,,-2\n"
      ",Opening balance,100\n"
      ",,\n"
      "01/04/2024,Bar,\"1,2345\"\n"
      "***END OF FILE***\n";
  EXPECT_EQ(read_csv(data, {}, Dropped::Report),
            (std::vector<RawTransaction>{
                row("01/02/2024", "Shop", "1.5"),
                left_out("No description (line 3)"),
                left_out("No date (line 4)"),
                row("01/04/2024", "Bar", "1,2345"),  // kept for the row parser to refuse
                left_out("CSV error: record 6 (line: 7, byte: 115): found record with 1 fields, "
                         "but the previous record has 3 fields"),
            }))
      << "a record of empty fields is no row";
  // The same input without Dropped::Report gives just the two usable rows, with no error and no
  // trace of the others.
  EXPECT_EQ(read_csv(data, {}), (std::vector<RawTransaction>{row("01/02/2024", "Shop", "1.5"),
                                                             row("01/04/2024", "Bar", "1,2345")}));
}

TEST(ImporterCsv, RowsLeftOutPastTheFirstThousandAreCounted) {
  std::string data = "Date,Description,Amount\n";
  for (int i = 0; i < 1003; ++i) data += "junk\n";
  data += "01/02/2024,Shop,1\n";
  const auto rows = read_csv(data, {}, Dropped::Report);
  ASSERT_EQ(rows.size(), 1002u);
  EXPECT_EQ(rows[999].reader_error,
            "CSV error: record 1000 (line: 1001, byte: 5019): found record with 1 fields, but "
            "the previous record has 3 fields");
  // The usable row keeps its place after the reported ones, and the summary comes last, once the
  // total is known.
  EXPECT_EQ(rows[1000], row("01/02/2024", "Shop", "1"));
  EXPECT_EQ(rows[1001].reader_error, "3 more rows left out");
}

// A mapped name missing from the header stops the import instead of falling back to fixed
// positions, which would take "Time zone" for the description. Each step below repairs one name
// and meets the next one missing.
TEST(ImporterCsv, MappingColumnsMustBeInTheHeader) {
  EXPECT_EQ(error_text([] { read_csv("Date,Time zone,Name,Gross\n01/02/2024,PST,Shop,5\n", {}); }),
            "CSV error: the header has no column named 'Description'");
  ImportMapping m;
  m.description_column = "Name";
  EXPECT_EQ(error_text([&] { read_csv("Date,Time zone,Name,Gross\n01/02/2024,PST,Shop,5\n", m); }),
            "CSV error: the header has no column named 'Amount'");
  m.amount_column = "Gross";
  EXPECT_EQ(read_csv("Date,Time zone,Name,Gross\n01/02/2024,PST,Shop,5\n", m),
            std::vector<RawTransaction>{row("01/02/2024", "Shop", "5")});

  // With debit and credit found no amount column is needed; they must differ.
  ImportMapping dc = debit_credit();
  dc.amount_column = "Not there";
  EXPECT_EQ(read_csv("Date,Description,Debit,Credit\n01/02/2024,a,\"1,50\",\n", dc),
            std::vector<RawTransaction>{row("01/02/2024", "a", "-1.50", "1,50", "")});
  // "DEBIT" differs in spelling but matches the same column after lower-casing, so the check has
  // to compare the columns found and not the names.
  dc.credit_column = "DEBIT";
  EXPECT_EQ(error_text([&] { read_csv("Date,Description,Debit,Credit\n01/02/2024,a,1,\n", dc); }),
            "CSV error: the debit and credit columns must be two different columns");
  // An empty file names no columns and gives no rows.
  EXPECT_EQ(read_csv("", {}), std::vector<RawTransaction>{});
}

TEST(ImporterCsv, FilesAndTheirErrors) {
  // Within this namespace testing is the project's own helper namespace, which is why gtest's is
  // written ::testing elsewhere in these tests.
  testing::TempDir dir;
  auto path = dir.write("statement.csv", "Date,Description,Amount\n01/02/2024,Shop,-5\n");
  EXPECT_EQ(import_file(path, {}), std::vector<RawTransaction>{row("01/02/2024", "Shop", "-5")});
  EXPECT_EQ(detect_csv_columns(path), (std::vector<std::string>{"Date", "Description", "Amount"}));
  EXPECT_EQ(error_text([&] { import_file(dir.path() / "missing.csv", {}); }),
            "CSV error: No such file or directory (os error 2)");
  // A folder with a CSV name exists, so the failure is of another kind than the missing file
  // above. Both system errors come out with the same "CSV error: " prefix.
  std::filesystem::create_directory(dir.path() / "folder.csv");
  EXPECT_EQ(error_text([&] { detect_csv_columns(dir.path() / "folder.csv"); }),
            "CSV error: Is a directory (os error 21)");
}

}  // namespace
}  // namespace vk::services::importer
