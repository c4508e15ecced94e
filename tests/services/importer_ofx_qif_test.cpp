/*
 * Feeds OFX and QIF text to the importer and checks the rows, the reasons for records left out and
 * the error messages. Some tests call the readers read_ofx and read_qif or their helpers directly
 * on literals; others go through import_file with fixtures or temporary files, which adds the
 * choice of reader by extension and the decoding of the bytes. OFX text is read block by block
 * first, and line by line only if no closed block gave a row. Under Dropped::Report a skipped
 * record becomes a row that carries its reason, which left_out() builds for comparison.
 */
#include <gtest/gtest.h>

#include "importer_test_support.h"
#include "services/importer/importer.h"

namespace vk::services::importer {
namespace {

using testing::error_text;
using testing::fixture;

// The optional member that can be set here is the category; the other three must come back unset
// for a comparison to hold.
RawTransaction row(std::string date, std::string description, std::string amount,
                   std::optional<std::string> category = {}) {
  return RawTransaction{std::move(date), std::move(description), std::move(amount), std::nullopt,
                        std::nullopt,    std::move(category),    std::nullopt};
}

// The text as UTF-16 bytes, little or big end first, with or without a
// byte order mark.
std::string utf16(std::u16string_view text, bool little, bool mark) {
  std::string out;
  // Writes one 16-bit unit as two bytes in the chosen order. The braces build the string from the
  // two characters themselves, so the zero byte of an ASCII character is kept.
  auto put = [&](char16_t u) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    out += little ? std::string{lo, hi} : std::string{hi, lo};
  };
  // The mark goes through the same function as the text and so takes its byte order: FF FE for
  // little end first, FE FF for big.
  if (mark) put(u'\uFEFF');
  for (char16_t u : text) put(u);
  return out;
}

// Equals a reported record only if the reader left date, description and amount empty beside the
// reason.
RawTransaction left_out(std::string reason) {
  RawTransaction r;
  r.reader_error = std::move(reason);
  return r;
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

// The expected name FIRST</NAME> pins down a difference from the block pass: on the line pass a
// closing tag is not cut off the value.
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
  // Trace: the first record has no DTPOSTED and is dropped, which leaves no row from a closed
  // block, so the lines are read and give B. With the good block A put in front, the next check
  // gets A and B from the block pass instead, where B runs to the end of the text.
  EXPECT_EQ(read_ofx(text), std::vector<RawTransaction>{row("2024-01-05", "B", "-2")});
  // One closed block that gives a row: the blocks are read, the unclosed
  // one too, up to the next opening tag or the end.
  EXPECT_EQ(
      read_ofx("<STMTTRN><DTPOSTED>20240101<TRNAMT>1<NAME>A</STMTTRN>\n" + text),
      (std::vector<RawTransaction>{row("2024-01-01", "A", "1"), row("2024-01-05", "B", "-2")}));
  // An unclosed block ends at the next opening tag, not at a later closing one.
  EXPECT_EQ(
      read_ofx("<STMTTRN><DTPOSTED>20240101<TRNAMT>1<NAME>A\n"
               "<STMTTRN><DTPOSTED>20240102<TRNAMT>2<NAME>B</STMTTRN>"),
      (std::vector<RawTransaction>{row("2024-01-01", "A", "1"), row("2024-01-02", "B", "2")}));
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
  // An element closed on its own line is preferred, even to an earlier open one, and keeps tags
  // inside it: x<MEMO>y. Otherwise the value runs to the next tag or line end and is trimmed; it
  // may start on the following line. An empty string means that a value was there but blank,
  // nullopt that there was none. parse_ofx_transaction is an object with a call operator, hence
  // the member call.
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
    // Date and amount are supplied here, so a missing result can only come from the tags under
    // test.
    auto r = parse_ofx_transaction(std::string("<DTPOSTED>20240101<TRNAMT>-1") + c.tags);
    // A memo equal to the name is not repeated, and a memo alone is used without the separator.
    EXPECT_EQ(r ? std::optional<std::string>(r->description) : std::nullopt, c.description)
        << c.tags;
  }
  // A description is not enough: without a date, or in the next check without an amount, there is
  // no transaction.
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
      {"202\xC3\xBC"
       "0115",
       std::nullopt},  // the cut at byte 4 splits a character
      {"2024\xC3\xBC"
       "15",
       "2024-\xC3\xBC-15"},
  };
  // The date is cut by bytes: four, two and two, with dashes between and no check of the calendar.
  // What follows byte 8 is ignored, so time and zone never shift the day. Seven bytes are too few.
  // A two-byte character passes if it fills the month exactly but not if a cut falls inside it.
  // Some literals are split because a hex escape would otherwise swallow the digits that follow.
  for (const auto& c : cases) EXPECT_EQ(parse_ofx_date(c.text), c.date) << c.text;
}

// Rows keep the order of the records and are not sorted by date: 2050 stands before 1951.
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

TEST(ImporterQif, DatesInFileOrder) {
  struct Case {
    const char* value;
    const char* text;
  } cases[] = {
      {"1/5'24", "1/5/2024"},       {"12/21' 7", "12/21/2007"},
      {"1/10'24", "1/10/2024"},     {"12/31/99", "12/31/1999"},
      {"01/02/50", "01/02/2050"},   {"01/02/51", "01/02/1951"},
      {" 3/ 4/51", "3/4/1951"},     {"2024-01-15", "2024-01-15"},
      {"15.01.2024", "15.01.2024"}, {"1/5", "1/5"},
      {"1/2/ab", "1/2/ab"},
  };
  // An apostrophe puts the year in the 2000s, and a blank before it counts as zero: 12/21' 7
  // becomes 2007. After a slash, two digits up to 50 mean 20xx and from 51 on 19xx. Blanks are
  // removed, while text of another shape, such as 1/5 or 1/2/ab, is returned unchanged.
  for (const auto& c : cases) EXPECT_EQ(qif_date(c.value), c.text) << c.value;

  // Lists one entry per record, the reason if it was left out and the date if not, so that a lost
  // record shows up in the comparison instead of shortening the list.
  auto dates = [](const std::string& text, const char* pattern) {
    std::vector<std::string> out;
    for (const auto& r : read_qif(text, pattern, Dropped::Report))
      out.emplace_back(r.reader_error ? *r.reader_error : r.date);
    return out;
  };
  // An ISO date is read whatever the pattern says, so a file may mix it with month-first dates.
  EXPECT_EQ(dates("D2023-01-02\nPa\n^\nD1/10'24\nPb\n^\nD12/21' 7\nPc\n^\n", "%m/%d/%Y"),
            (std::vector<std::string>{"2023-01-02", "2024-01-10", "2007-12-21"}));
  EXPECT_EQ(dates("D03/04/2024\nPa\n^\n", "%d/%m/%Y"), std::vector<std::string>{"2024-04-03"})
      << "the chosen pattern reads the date as the file writes it";
  // 15/01 cannot be month first, so the whole file is read day first. That is why 12/01 becomes 12
  // January and not 1 December, although the pattern asked for the month first.
  EXPECT_EQ(dates("D15/01/2024\nPa\n^\nD12/01/2024\nPb\n^\nD99/99/2024\nPc\n^\n", "%m/%d/%Y"),
            (std::vector<std::string>{"2024-01-15", "2024-01-12", "99/99/2024"}))
      << "one day/month order for the file; a date that reads in neither is handed on as written";
}

TEST(ImporterQif, RecordsLeftOutAndSections) {
  const std::string text =
      "!Account\nNChecking\nTBank\n^\n"
      "!Type:Bank\n"
      "D01/02/2024\nT-1.234,56\nPShop\n^\n"
      "D01/03/2024\nT-5.00\nN1042\n^\n"
      "D01/04/2024\nT-6.00\n^\n"
      "T-7.00\nPNo date\n^\n"
      "!Type:Cat\nNGroceries\nE\n^\n"
      "!Type:Invst\nD01/05/2024\nNBuy\nYACME\nT100.00\n^\n"
      "!Account\nNSavings\nTBank\n^\n!Type:Bank\nD01/06/2024\nT50.00\nPInterest\n^\n";
  EXPECT_EQ(read_qif(text, "%m/%d/%Y", Dropped::Report),
            (std::vector<RawTransaction>{
                row("2024-01-02", "Shop", "-1234.56"),
                row("2024-01-03", "1042", "-5.00"),
                left_out("No description (line 14)"),
                left_out("No date (line 17)"),
                left_out("Investment record skipped (line 25)"),
                left_out("Record of another account skipped: Savings (line 35)"),
            }));
}

TEST(ImporterOfxQif, UnreadableFiles) {
  testing::TempDir dir;
  // None of these files is written to the directory, so each open fails. Both OFX extensions and
  // the QIF one must report this alike.
  for (const char* name : {"bad.ofx", "bad.qfx", "bad.qif"}) {
    EXPECT_EQ(error_text([&] { import_file(dir.path() / name, {}); }),
              "IO error: No such file or directory (os error 2)")
        << name;
  }
}

TEST(ImporterOfxQif, TextEncodings) {
  testing::TempDir dir;
  // The cases fix which sign of an encoding wins. UTF-16 is recognised first, with or without a
  // mark and against a declared CHARSET. Bytes that are valid UTF-8 are taken as such even when
  // 1252 is declared. Others are read as windows-1252, also under an ISO-8859-1 declaration, where
  // 0x93 and 0x94 become curly quotes. Amounts differ by format: QIF turns -3,50 into -3.50, while
  // OFX hands on -19,78 as written.
  struct Case {
    const char* name;
    std::string bytes;
    RawTransaction expected;
  } cases[] = {
      {"windows-1252.qif", "!Type:Bank\r\nD01/02/2024\r\nT-3,50\r\nPCaf\xE9 \x80uro\r\n^\r\n",
       row("2024-01-02", "Caf\xC3\xA9 \xE2\x82\xACuro", "-3.50")},
      {"bom.qif",
       "\xEF\xBB\xBF"
       "D01/02/2024\nT1\nPCaf\xC3\xA9\n^\n",
       row("2024-01-02", "Caf\xC3\xA9", "1")},
      {"charset.ofx",
       "OFXHEADER:100\r\nENCODING:USASCII\r\nCHARSET:1252\r\n\r\n<OFX><STMTTRN><DTPOSTED>20240102"
       "<TRNAMT>-19,78<NAME>Caf\xE9</STMTTRN></OFX>",
       row("2024-01-02", "Caf\xC3\xA9", "-19,78")},
      {"latin1.ofx",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><OFX><STMTTRN><DTPOSTED>20240102</DTPOSTED>"
       "<TRNAMT>1</TRNAMT><NAME>M\xFCller \x93"
       "A\x94</NAME></STMTTRN></OFX>",
       row("2024-01-02",
           "M\xC3\xBCller \xE2\x80\x9C"
           "A\xE2\x80\x9D",
           "1")},
      {"utf8-declared-1252.ofx",
       "OFXHEADER:100\nCHARSET:1252\n\n<STMTTRN><DTPOSTED>20240102<TRNAMT>1<NAME>Caf\xC3\xA9</"
       "STMTTRN>",
       row("2024-01-02", "Caf\xC3\xA9", "1")},
      // UTF-16, as "Unicode text" is saved: with a byte order mark or without,
      // whatever the header declares.
      {"utf16le.qif",
       utf16(u"!Type:Bank\r\nD01/02/2024\r\nT-3.50\r\nPCaf\u00E9 \u20ACuro\r\n^\r\n", true, true),
       row("2024-01-02", "Caf\xC3\xA9 \xE2\x82\xACuro", "-3.50")},
      {"utf16be.qif", utf16(u"D01/02/2024\nT1\nPCaf\u00E9\n^\n", false, true),
       row("2024-01-02", "Caf\xC3\xA9", "1")},
      {"utf16le-unmarked.ofx",
       utf16(u"OFXHEADER:100\r\nCHARSET:1252\r\n\r\n<OFX><STMTTRN><DTPOSTED>20240102"
             u"<TRNAMT>-19.78<NAME>Caf\u00E9</STMTTRN></OFX>",
             true, false),
       row("2024-01-02", "Caf\xC3\xA9", "-19.78")},
      {"utf16be.ofx",
       utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><OFX><STMTTRN><DTPOSTED>20240102"
             u"</DTPOSTED><TRNAMT>1</TRNAMT><NAME>M\u00FCller</NAME></STMTTRN></OFX>",
             false, true),
       row("2024-01-02", "M\xC3\xBCller", "1")},
      {"utf16le.csv",
       utf16(u"Date,Description,Amount\r\n01/02/2024,Caf\u00E9,-3.50\r\n", true, true),
       row("01/02/2024", "Caf\xC3\xA9", "-3.50")},
      // Old Mac line ends: CR alone.
      {"cr-only.qif", "!Type:Bank\rD01/02/2024\rT-3.50\rPShop\r^\rD01/03/2024\rT1\rPPay\r^\r",
       row("2024-01-02", "Shop", "-3.50")},
      {"mixed-ends.qif", "D01/02/2024\r\nT1\rPMixed\n\r\r\n^\r", row("2024-01-02", "Mixed", "1")},
  };
  // Only the first row is compared, as cr-only.qif holds two records.
  for (const auto& c : cases)
    EXPECT_EQ(import_file(dir.write(c.name, c.bytes), {}).front(), c.expected) << c.name;
  // Uses the file that the loop above has written, so it must stay after the loop and inside the
  // life of dir.
  EXPECT_EQ(import_file(dir.path() / "cr-only.qif", {}).size(), 2u)
      << "a lone CR ends a line as LF does";
}

TEST(ImporterFiles, AFileWithoutRowsSaysSo) {
  testing::TempDir dir;
  const std::string none = "Parse error: No transactions were found in this file.";
  // An empty import text means that the import succeeds; preview always holds an error.
  struct Case {
    const char* name;
    std::string bytes;
    std::string import, preview;
  } cases[] = {
      {"empty.csv", "", none, none},
      {"blank.qif", " \r\n\r\n", none, none},
      {"header-only.csv", "Date,Description,Amount\n", none, none},
      {"no-blocks.ofx", "OFXHEADER:100\n\n<OFX><SIGNONMSGSRSV1></SIGNONMSGSRSV1></OFX>", none,
       none},
      {"categories.qif", "!Type:Cat\nNFood\n^\n", none, none},
      // Rows that are all left out are row errors of the import; the preview
      // names the first.
      {"no-dates.qif", "!Type:Bank\nPShop\nT1\n^\nPPay\nT2\n^\n", "",
       none + " The first row left out: No date (line 2)."},
  };
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.bytes);
    // Two reported records count as a result, so no error is raised although neither is a usable
    // transaction. The category list, by contrast, gives no records at all and fails even under
    // Dropped::Report.
    if (c.import.empty())
      EXPECT_EQ(import_file(path, {}, Dropped::Report).size(), 2u) << c.name;
    else
      EXPECT_EQ(error_text([&] { import_file(path, {}, Dropped::Report); }), c.import) << c.name;
    EXPECT_EQ(error_text([&] { preview_import(path, {}); }), c.preview) << c.name;
  }
}

TEST(ImporterOfx, EntitiesCdataAndDescriptions) {
  struct Case {
    const char* tags;
    std::optional<std::string> description;
  } cases[] = {
      {"<NAME>BARNES &amp; NOBLE</NAME>", "BARNES & NOBLE"},
      {"<NAME>A &lt;B&gt; &quot;C&quot; &#233; &#xE9; &bogus; &amp</NAME>",
       "A <B> \"C\" \xC3\xA9 \xC3\xA9 &bogus; &amp"},
      {"<NAME><![CDATA[R&D <Lab>]]></NAME>", "R&D <Lab>"},
      {"<NAME><![CDATA[R&D <Lab>]]>\n<MEMO>x", "R&D <Lab> - x"},  // an unclosed element
      {"<NAME>A &&& B &amp;&amp</NAME>", "A &&& B &&amp"},
      {"<NAME>&#0000000065; &#00000000065;</NAME>", "A &#00000000065;"},  // at most 12 bytes
      {"<NAME><![CDATA[a<NAME><![CDATA[b]]>", "a<NAME><![CDATA[b"},
      {"<NAME><![CDATA[a<NAME><![CDATA[b<MEMO>m", "m"},  // no CDATA closes: no NAME
      {"<NAME></NAME><MEMO>REF 12</MEMO>", "REF 12"},
      {"<NAME>\n<MEMO>REF 12", "REF 12"},
      {"<TRNTYPE>CHECK<CHECKNUM>1042", "CHECK 1042"},
      {"<TRNTYPE>DEBIT", "DEBIT"},
      {"<FITID>1", std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = parse_ofx_transaction(std::string("<DTPOSTED>20240101<TRNAMT>-1") + c.tags);
    // References are decoded once, and unknown or unfinished ones stay as written: &amp;&amp gives
    // &&amp. The length limit counts from the ampersand up to the semicolon, so ten digits after
    // &# make 12 bytes and are decoded, while eleven make 13 and are not. CDATA text is taken raw
    // up to the first closing mark. An empty or missing name falls back to the memo, then to the
    // transaction type with its check number.
    EXPECT_EQ(r ? std::optional<std::string>(r->description) : std::nullopt, c.description)
        << c.tags;
  }
}

// A STMTTRN tag inside a CDATA section or a comment is text: it neither ends
// the block it stands in nor opens another, in either form of the format
// and on either pass.
TEST(ImporterOfx, TagsInsideCdataAndCommentsEndNoBlock) {
  // Each case is the middle one of three transactions. If its inner tag were taken for a real one,
  // the block would be cut short or a further one opened, and the list of rows would change.
  struct Case {
    const char* sgml;  // version 1: elements left open
    const char* xml;   // version 2: every element closed
    RawTransaction second;
  } cases[] = {
      {"<NAME><![CDATA[Second <STMTTRN> shop]]>\n",
       "<NAME><![CDATA[Second <STMTTRN> shop]]></NAME>",
       row("2024-01-16", "Second <STMTTRN> shop", "-2")},
      {"<NAME>Shop\n<MEMO><![CDATA[ref </STMTTRN> 7]]>\n",
       "<NAME>Shop</NAME><MEMO><![CDATA[ref </STMTTRN> 7]]></MEMO>",
       row("2024-01-16", "Shop - ref </STMTTRN> 7", "-2")},
      {"<!-- an old </STMTTRN> <STMTTRN> -->\n<NAME>Shop\n",
       "<!-- an old </STMTTRN> <STMTTRN> --><NAME>Shop</NAME>", row("2024-01-16", "Shop", "-2")},
  };
  for (const auto& c : cases) {
    // The elements are left open and stand on lines of their own, so that the same text can serve
    // the line pass further down.
    const std::string sgml =
        std::string("OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKTRANLIST>\n") +
        "<STMTTRN>\n<DTPOSTED>20240115\n<TRNAMT>-1\n<NAME>First\n</STMTTRN>\n" +
        "<STMTTRN>\n<DTPOSTED>20240116\n<TRNAMT>-2\n" + c.sgml + "</STMTTRN>\n" +
        "<STMTTRN>\n<DTPOSTED>20240117\n<TRNAMT>-3\n<NAME>Third\n</STMTTRN>\n" +
        "</BANKTRANLIST></OFX>\n";
    const std::string xml =
        std::string("<?xml version=\"1.0\"?><?OFX OFXHEADER=\"200\" VERSION=\"220\"?>") +
        "<OFX><BANKTRANLIST>" +
        "<STMTTRN><DTPOSTED>20240115</DTPOSTED><TRNAMT>-1</TRNAMT><NAME>First</NAME></STMTTRN>" +
        "<STMTTRN><DTPOSTED>20240116</DTPOSTED><TRNAMT>-2</TRNAMT>" + c.xml + "</STMTTRN>" +
        "<STMTTRN><DTPOSTED>20240117</DTPOSTED><TRNAMT>-3</TRNAMT><NAME>Third</NAME></STMTTRN>" +
        "</BANKTRANLIST></OFX>";
    // First and Third must come back unchanged on either side; an error in finding the end of the
    // middle block would show in them as well.
    const std::vector<RawTransaction> expected{row("2024-01-15", "First", "-1"), c.second,
                                               row("2024-01-17", "Third", "-3")};
    // With Dropped::Report a false extra block appears as a row with a reason. Under the default
    // it would be dropped and the check could pass in spite of it.
    EXPECT_EQ(read_ofx(sgml, Dropped::Report), expected) << sgml;
    EXPECT_EQ(read_ofx(xml, Dropped::Report), expected) << xml;
    // Blocks never closed are read line by line, with the same rule on each line.
    std::string unclosed = sgml;
    // Removes each closing tag that starts a line, 11 bytes with the line feed before it. The tags
    // inside CDATA and comments follow a blank and so remain, and the line feed after a removed
    // tag still separates the blocks.
    for (size_t at; (at = unclosed.find("\n</STMTTRN>")) != std::string::npos;)
      unclosed.erase(at, 11);
    EXPECT_EQ(read_ofx(unclosed, Dropped::Report), expected) << unclosed;
  }
  // An opening that nothing closes is no section: the blocks after it stay whole.
  EXPECT_EQ(read_ofx("<STMTTRN><DTPOSTED>20240115<TRNAMT>-1<NAME>A</NAME><![CDATA[x</STMTTRN>"
                     "<STMTTRN><DTPOSTED>20240116<TRNAMT>-2<NAME>B<!-- x</STMTTRN>"
                     "<STMTTRN><DTPOSTED>20240117<TRNAMT>-3<NAME>C</STMTTRN>",
                     Dropped::Report),
            (std::vector<RawTransaction>{row("2024-01-15", "A", "-1"), row("2024-01-16", "B", "-2"),
                                         row("2024-01-17", "C", "-3")}));
}

// Blocks are numbered from 1 and good ones count too, so the first one left out is transaction 2.
// A date that is present but too short gets its own reason with the text quoted, unlike a missing
// one. FITID does not serve as a description.
TEST(ImporterOfx, BlocksLeftOutAreReported) {
  EXPECT_EQ(read_ofx(std::string("OFXHEADER:100\n<OFX>") +
                         "<STMTTRN><DTPOSTED>20240101<TRNAMT>-1<NAME>A</STMTTRN>"
                         "<STMTTRN><TRNAMT>-2<NAME>B</STMTTRN>"
                         "<STMTTRN><DTPOSTED>20240103<NAME>C</STMTTRN>"
                         "<STMTTRN><DTPOSTED>2024<TRNAMT>-4<NAME>D</STMTTRN>"
                         "<STMTTRN><DTPOSTED>20240105<TRNAMT>-5<FITID>9</STMTTRN></OFX>",
                     Dropped::Report),
            (std::vector<RawTransaction>{
                row("2024-01-01", "A", "-1"),
                left_out("No date (transaction 2)"),
                left_out("No amount (transaction 3)"),
                left_out("Could not parse date: 2024 (transaction 4)"),
                left_out("No description (transaction 5)"),
            }));
  // Read line by line, the same reasons.
  EXPECT_EQ(read_ofx("<STMTTRN>\n<DTPOSTED>20240101\n<TRNAMT>-1\n<STMTTRN>\n<TRNAMT>-2\n<NAME>B\n",
                     Dropped::Report),
            (std::vector<RawTransaction>{left_out("No description (transaction 1)"),
                                         left_out("No date (transaction 2)")}));
}

// Checks results, not time, but the sizes make repeated scanning noticeable. The 20,000 CDATA
// openings take 15 bytes each, 300,000 in all; a search for the end started anew at each of them
// would pass over some 3 billion bytes.
TEST(ImporterOfx, LongRunsOfReferenceAndCdataOpenings) {
  // A name of 20,000 '&' stands as written; 20,000 names opening a CDATA
  // section that never closes give no name, so the memo describes.
  const std::string ampersands(20000, '&');
  auto r = parse_ofx_transaction("<DTPOSTED>20240101<TRNAMT>-1<NAME>" + ampersands + "\n");
  // ASSERT ends the test here if there is no result, so that the line below does not dereference
  // an empty one.
  ASSERT_TRUE(r);
  EXPECT_EQ(r->description, ampersands);
  std::string block = "<DTPOSTED>20240101<TRNAMT>-1";
  for (int i = 0; i < 20000; ++i) block += "<NAME><![CDATA[";
  // The line feed ends the run of openings, and the memo after it must still be found although no
  // section was closed before it.
  r = parse_ofx_transaction(block + "\n<MEMO>memo");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->description, "memo");
}

TEST(ImporterOfx, ManyOpeningTagsOnOneLine) {
  // Every opening tag without a closing one on a long line: read once.
  std::string block = "<DTPOSTED>20240101<TRNAMT>-1";
  // 120,000 bytes on one line. Looking for a closing tag from each opening up to the line end
  // would cost about 1.2 billion steps, where one look per line is enough.
  for (int i = 0; i < 20000; ++i) block += "<NAME>";
  // The closed element on the next line wins over the 20,000 open ones before it, by the same
  // preference that TagReader checks on a short text.
  block += "\n<NAME>Shop</NAME>";
  auto r = parse_ofx_transaction(block);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->description, "Shop");
}

}  // namespace
}  // namespace vk::services::importer
