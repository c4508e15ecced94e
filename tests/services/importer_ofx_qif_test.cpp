#include <gtest/gtest.h>

#include "importer_test_support.h"
#include "services/importer/importer.h"

namespace vk::services::importer {
namespace {

using testing::error_text;
using testing::fixture;

RawTransaction row(std::string date, std::string description, std::string amount,
                   std::optional<std::string> category = {}) {
  return RawTransaction{std::move(date), std::move(description), std::move(amount),
                        std::nullopt, std::nullopt, std::move(category)};
}

TEST(ImporterOfx, SgmlWithUnclosedElementTags) {
  EXPECT_EQ(import_file(fixture("statement_v1.ofx"), {}),
            (std::vector<RawTransaction>{
                row("2024-01-15", "COFFEE SHOP", "-4.50"),
                row("2024-01-16", "PAYROLL - REF 12", "1200.00"),
                row("2024-01-17", "CARD 1234", "-9.99"),
            }))
      << "blocks with a four-byte date or without NAME and MEMO are dropped";
}

TEST(ImporterOfx, XmlForm) {
  EXPECT_EQ(import_file(fixture("statement_v2.qfx"), {}),
            (std::vector<RawTransaction>{
                row("2024-02-01", "Bäckerei Müller - Karte 5678", "-12.00"),
                row("2024-02-02", "Refund", "250.00"),
            }));
}

TEST(ImporterOfx, BlocksNeverClosedAreReadLineByLine) {
  EXPECT_EQ(import_file(fixture("unclosed_blocks.ofx"), {}),
            (std::vector<RawTransaction>{
                row("2024-03-01", "FIRST</NAME>", "-3.00"),
                row("2024-03-02", "SECOND - LATER NOTE", "-4.00"),
                row("2024-03-04", "ONLY MEMO", "-6.00"),
            }));
}

TEST(ImporterOfx, LinePassOnlyWhenNoClosedBlockGaveARow) {
  // The closed block is dropped (no date), so the lines are read instead;
  // its own record then ends at the closing tag.
  const std::string text =
      "<STMTTRN>\n<TRNAMT>-1\n<NAME>A\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>20240105\n<TRNAMT>-2\n<NAME>B\n";
  EXPECT_EQ(read_ofx(text), std::vector<RawTransaction>{row("2024-01-05", "B", "-2")});
  // One closed block that gives a row: the unclosed record is not read.
  EXPECT_EQ(read_ofx("<STMTTRN><DTPOSTED>20240101<TRNAMT>1<NAME>A</STMTTRN>\n" + text),
            std::vector<RawTransaction>{row("2024-01-01", "A", "1")});
}

TEST(ImporterOfx, TagReader) {
  struct Case {
    const char* block;
    std::optional<std::string> value;
  } cases[] = {
      {"<NAME>Shop</NAME>", "Shop"},
      {"<NAME> Shop \r\n<MEMO>x", "Shop"},
      {"<NAME>\n  Shop\n", "Shop"},
      {"<NAME></NAME>", ""},
      {"<NAME>x<MEMO>y</NAME>", "x<MEMO>y"},
      {"<NAME>a\n</NAME>", "a"},
      {"<NAME>  <MEMO>x", ""},  // white space alone still counts as a value
      {"<NAME>\n<MEMO>x", std::nullopt},
      {"<NAME>\n<NAME>Second", "Second"},
      {"<NAME>first\n<NAME>second</NAME>", "second"},
      {"<NAMES>x", std::nullopt},
      {"no tag", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_ofx_transaction.inner(c.block, "NAME"), c.value) << c.block;
}

TEST(ImporterOfx, DescriptionFromNameAndMemo) {
  struct Case {
    const char* tags;
    std::optional<std::string> description;
  } cases[] = {
      {"<NAME>SHOP<MEMO>SHOP", "SHOP"},
      {"<NAME>SHOP<MEMO>REF 12", "SHOP - REF 12"},
      {"<MEMO>REF 12", "REF 12"},
      {"<FITID>1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_ofx_transaction(std::string("<DTPOSTED>20240101<TRNAMT>-1") + c.tags);
    EXPECT_EQ(r ? std::optional<std::string>(r->description) : std::nullopt, c.description)
        << c.tags;
  }
  EXPECT_FALSE(parse_ofx_transaction("<TRNAMT>-1<NAME>A"));
  EXPECT_FALSE(parse_ofx_transaction("<DTPOSTED>20240101<NAME>A"));
}

TEST(ImporterOfx, Dates) {
  struct Case {
    const char* text;
    std::optional<std::string> date;
  } cases[] = {
      {"20240115120000.000[-5:EST]", "2024-01-15"},
      {"20240115", "2024-01-15"},
      {"abcdefgh", "abcd-ef-gh"},  // bytes need not be digits
      {"2024", std::nullopt},
      {"2024011", std::nullopt},
      {"202\xC3\xBC" "0115", std::nullopt},  // the cut at byte 4 splits a character
      {"2024\xC3\xBC" "15", "2024-\xC3\xBC-15"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ofx_date(c.text), c.date) << c.text;
}

TEST(ImporterQif, SeveralRecords) {
  EXPECT_EQ(import_file(fixture("several.qif"), {}),
            (std::vector<RawTransaction>{
                row("2024-01-05", "Shop - Card 1234", "-1234.56", "Groceries"),
                row("1999-12-31", "Paycheck", "500.00"),
                row("2050-01-02", "Only memo", "-3.00"),
                row("1951-03-04", "Spaced - First - Second", "1000"),
            }))
      << "lines before a D are ignored, a record without P or M is dropped, and the last "
         "record is kept without a closing ^";
}

TEST(ImporterQif, Dates) {
  struct Case {
    const char* value;
    const char* date;
  } cases[] = {
      {"1/5'24", "2024-01-05"},   {"12/31/99", "1999-12-31"}, {"01/02/50", "2050-01-02"},
      {"01/02/51", "1951-01-02"}, {"1/2/ab", "20ab-01-02"},   {"1/2/2024/9", "2024-01-02"},
      {"2024-01-15", "2015-2024-01"},  // month 2024, day 01, year 15
      {"1/5", "1/5"},             {"ü/ä/24", "2024-0ü-0ä"},
  };
  for (const auto& c : cases) EXPECT_EQ(qif_date(c.value), c.date) << c.value;
}

TEST(ImporterOfxQif, UnreadableFiles) {
  testing::TempDir dir;
  for (const char* name : {"bad.ofx", "bad.qfx", "bad.qif"}) {
    auto path = dir.write(name, "<STMTTRN>\xFF\n");
    EXPECT_EQ(error_text([&] { import_file(path, {}); }),
              "IO error: stream did not contain valid UTF-8")
        << name;
    EXPECT_EQ(error_text([&] { import_file(dir.path() / ("missing" + path.extension().string()), {}); }),
              "IO error: No such file or directory (os error 2)")
        << name;
  }
}

}  // namespace
}  // namespace vk::services::importer
