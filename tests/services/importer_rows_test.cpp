/*
 * Checks how statement rows from bank files become transactions: the reading of dates and amounts,
 * the identity given to each row, and the handling of whole files by the import and its preview.
 * The row tests build a RawTransaction in memory and pass it to parse_transaction, while the file
 * tests write statements into a temporary directory and call import_file or preview_import on
 * them. Failures are compared by their full message, so a change of wording in the importer shows
 * up here. The hash behind the identities is held against published vectors and against OpenSSL.
 * The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <unistd.h>

#include "importer_test_support.h"
#include "services/importer/importer.h"
#include "services/importer/siphash.h"

namespace vk::services::importer {
namespace {

using models::TransactionType;
using testing::error_text;

// Fills the three texts a row needs and leaves the other four members empty, so a row made here
// can be compared whole with one read from a file.
RawTransaction raw(std::string date, std::string description, std::string amount) {
  return RawTransaction{std::move(date), std::move(description), std::move(amount), {}, {}, {}, {}};
}

// Returns the ISO date or the error message as one string, so that a single table can hold both
// accepted and refused texts. Only ImportError is turned into text; an exception of another type
// escapes and fails the test.
std::string parsed_date(const std::string& text, const std::string& pattern = "%m/%d/%Y") {
  try {
    return parse_transaction(raw(text, "x", "1"), "acct", pattern).date.to_string();
  } catch (const ImportError& e) {
    // The message quotes the trimmed text: " 2015-2024-01 " comes back without its outer spaces.
    return e.what();
  }
}

// The pattern is a first choice, not a demand: under %m/%d/%Y the text 13/04/2024 has no month 13,
// so it is read day first as 13 April. Serial numbers count days, with 25569 as 1970-01-01; 45306
// is 19737 days later, 2024-01-15, and a fraction such as .75 is dropped. The accepted serials run
// from 25569 to 2958465, and one step outside either end is refused. A weekday must agree with its
// date: 15 January 2024 was a Monday, so "Tue" fails.
TEST(ImporterRows, Dates) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"2024-01-15", "%m/%d/%Y", "2024-01-15"},
      {"03/04/2024", "%m/%d/%Y", "2024-03-04"},  // month first
      {"13/04/2024", "%m/%d/%Y", "2024-04-13"},  // then day first
      {"1/5/2024", "%m/%d/%Y", "2024-01-05"},
      {"2024/01/15", "%m/%d/%Y", "2024-01-15"},
      {"01-15-2024", "%m/%d/%Y", "2024-01-15"},
      {"15-01-2024", "%m/%d/%Y", "2024-01-15"},
      {"  01/15/2024 ", "%m/%d/%Y", "2024-01-15"},
      // A year field takes three or four digits: a two-digit year is read by
      // the two-digit-year pattern, never as a year below 100.
      {"01/15/24", "%m/%d/%Y", "2024-01-15"},
      {"01/15/99", "%m/%d/%Y", "1999-01-15"},
      {"01/15/024", "%m/%d/%Y", "0024-01-15"},
      {"01/15/24", "%m/%d/%y", "2024-01-15"},
      {"15.01.2024", "%d.%m.%Y", "2024-01-15"},
      {"20240115", "%Y%m%d", "2024-01-15"},
      {"5 January 2024", "%d %B %Y", "2024-01-05"},
      {"Jan 15, 2024", "%b %d, %Y", "2024-01-15"},
      {"Mon 15/01/2024", "%a %d/%m/%Y", "2024-01-15"},
      {"Tue 15/01/2024", "%a %d/%m/%Y", "Parse error: Could not parse date: Tue 15/01/2024"},
      {"2024-01-15 13:45:00", "%Y-%m-%d %H:%M:%S", "2024-01-15"},
      // Spreadsheet serial day numbers.
      {"45306", "%m/%d/%Y", "2024-01-15"},
      {"45306.75", "%m/%d/%Y", "2024-01-15"},
      {"25569", "%m/%d/%Y", "1970-01-01"},
      {"2958465", "%m/%d/%Y", "9999-12-31"},
      {"2958466", "%m/%d/%Y", "Parse error: Could not parse date: 2958466"},
      {"25568", "%m/%d/%Y", "Parse error: Could not parse date: 25568"},
      {"1e300", "%m/%d/%Y", "Parse error: Could not parse date: 1e300"},
      {"NaN", "%m/%d/%Y", "Parse error: Could not parse date: NaN"},
      {"abc", "%m/%d/%Y", "Parse error: Could not parse date: abc"},
      {"02/30/2024", "%m/%d/%Y", "Parse error: Could not parse date: 02/30/2024"},
      {"10000-01-01", "%m/%d/%Y", "Parse error: Could not parse date: 10000-01-01"},
      // There is no year 0000, however it is written; year 1 is a day.
      {"0000-01-15", "%m/%d/%Y", "Parse error: Could not parse date: 0000-01-15"},
      {"01/15/0000", "%m/%d/%Y", "Parse error: Could not parse date: 01/15/0000"},
      {"15.01.0000", "%d.%m.%Y", "Parse error: Could not parse date: 15.01.0000"},
      {"00000115", "%Y%m%d", "Parse error: Could not parse date: 00000115"},
      {"0001-01-01", "%m/%d/%Y", "0001-01-01"},
      {" 2015-2024-01 ", "%m/%d/%Y", "Parse error: Could not parse date: 2015-2024-01"},
      {"01/15/2024", "%Q", "2024-01-15"},  // an unknown directive: the fallbacks still read it
  };
  // The failure message names both text and pattern, since the same text appears with more than
  // one pattern.
  for (const auto& c : cases)
    EXPECT_EQ(parsed_date(c.text, c.pattern), c.expected) << c.text << " with " << c.pattern;
}

// The sign moves out of the amount into the type: "-4.50" is stored as an Expense of 4.50. Zero is
// Income even when written "-0" or "(0)". Decimal places survive as written, so 4.50 does not
// become 4.5, while zeros in front of the whole part go.
TEST(ImporterRows, AmountsAndTypes) {
  struct Case {
    const char* amount;
    TransactionType type;
    // Compared as text rather than as a number, because 4.5 and 4.50 would be equal as values and
    // a lost trailing zero would pass unseen.
    const char* stored;
  } ok[] = {
      {"-4.50", TransactionType::Expense, "4.50"},
      {"$1,234.56", TransactionType::Income, "1234.56"},
      {"+12", TransactionType::Income, "12"},
      {"-0", TransactionType::Income, "0"},
      {"- $ 7.1", TransactionType::Expense, "7.1"},
      // Fifteen digits, as the money forms allow; zeros around them are none.
      {"-999,999,999,999,999", TransactionType::Expense, "999999999999999"},
      {"0.000000000000001", TransactionType::Income, "0.000000000000001"},
      {"00012.345678901234500000", TransactionType::Income, "12.345678901234500000"},
      // Money out in parentheses, as banks and spreadsheets write it.
      {"(5.00)", TransactionType::Expense, "5.00"},
      {"($1,234.56)", TransactionType::Expense, "1234.56"},
      {"( 12 )", TransactionType::Expense, "12"},
      {"(0)", TransactionType::Income, "0"},
  };
  for (const auto& c : ok) {
    auto t = parse_transaction(raw("01/15/2024", "x", c.amount), "acct", "%m/%d/%Y");
    EXPECT_EQ(t.transaction_type, c.type) << c.amount;
    EXPECT_EQ(t.amount.to_string(), c.stored) << c.amount;
  }
  // Parentheses already mean money out, so a second sign or a second pair is refused, as are
  // unbalanced and empty ones. The message repeats the amount exactly as it was given.
  for (const char* bad :
       {"12.34 CR", "1.2.3", "(-5.00)", "-(5.00)", "((5))", "()", "(5.00", "5.00)"})
    EXPECT_EQ(error_text([&] { parse_transaction(raw("01/15/2024", "x", bad), "a", "%m/%d/%Y"); }),
              std::string("Parse error: Invalid amount: ") + bad);
  // An empty amount has no text to quote, so it gets a sentence of its own.
  EXPECT_EQ(error_text([&] { parse_transaction(raw("01/15/2024", "x", ""), "a", "%m/%d/%Y"); }),
            "Parse error: Invalid amount: the amount is empty");
  // More digits than the money forms accept: the forms' own sentence.
  for (const char* long_amount : {"12345678901234567890", "-1,000,000,000,000,000",
                                  "0.0000000000000001", "1.000000000000001"})
    EXPECT_EQ(error_text(
                  [&] { parse_transaction(raw("01/15/2024", "x", long_amount), "a", "%m/%d/%Y"); }),
              std::string(
                  "Parse error: This amount is outside the range of money amounts that can be kept "
                  "and shown exactly: use at most 15 digits. (") +
                  long_amount + ")");
  // Both fields are unreadable here, and only the first failure is reported for a row.
  EXPECT_EQ(error_text([] { parse_transaction(raw("someday", "x", "oops"), "a", "%m/%d/%Y"); }),
            "Parse error: Could not parse date: someday")
      << "the date is read first";
}

// The digits around a comma decide its meaning. In "-1.006,60" two digits follow it, so it is the
// decimal mark and the point groups thousands, giving 1006.60; in "1,234" three digits follow, so
// it groups and gives 1234. A lone point stays a decimal point, so "1.234" is not 1234.
// "1.234,567" is refused because a point and three digits after the comma point to different
// readings.
TEST(ImporterRows, DecimalCommasAndThousands) {
  struct Case {
    // The no-break space row is written as two adjacent literals because a hex escape takes in
    // every hex digit after it; joined, the digits 234 would become part of the \xA0 escape.
    const char* amount;
    TransactionType type;
    const char* stored;
  } ok[] = {
      {"-19,78", TransactionType::Expense, "19.78"},
      {"-1.006,60", TransactionType::Expense, "1006.60"},
      {"1.234,56", TransactionType::Income, "1234.56"},
      {"1 234,5", TransactionType::Income, "1234.5"},
      {"1\xC2\xA0"
       "234,56",
       TransactionType::Income, "1234.56"},  // no-break space
      {"12.345.678,9", TransactionType::Income, "12345678.9"},
      {"0,00", TransactionType::Income, "0.00"},
      // A comma before three digits, or before a point, groups thousands.
      {"1,234", TransactionType::Income, "1234"},
      {"-$1,234.56", TransactionType::Expense, "1234.56"},
      {"1,23,456.78", TransactionType::Income, "123456.78"},
      {"1.234", TransactionType::Income, "1.234"},
  };
  for (const auto& c : ok) {
    auto t = parse_transaction(raw("01/15/2024", "x", c.amount), "acct", "%m/%d/%Y");
    EXPECT_EQ(t.transaction_type, c.type) << c.amount;
    EXPECT_EQ(t.amount.to_string(), c.stored) << c.amount;
  }
  // Commas that fit neither reading are refused, never dropped.
  for (const char* bad : {"1,2345", "1.23,45", "1,2.30", "1.234,567", "12,50 EUR", "1,,5"})
    EXPECT_EQ(error_text([&] { parse_transaction(raw("01/15/2024", "x", bad), "a", "%m/%d/%Y"); }),
              std::string("Parse error: Invalid amount: ") + bad);
}

// A statement gets one order for its ambiguous dates, chosen by how many rows each order can read.
// With 15/01, 16/01 and 01/17, day first reads two rows and month first one, so day first wins
// although a row is lost. With 15/01 and 01/17 each reads one, and the tie goes to the pattern's
// order. ISO dates read under both orders and so favour neither.
TEST(ImporterRows, OneDateOrderPerStatement) {
  struct Case {
    std::vector<std::string> dates;
    const char* pattern;
    DateOrder order;
  } cases[] = {
      {{"15/01/2024", "12/01/2024"}, "%m/%d/%Y", DateOrder::DayFirst},
      {{"03/04/2024", "01/15/2024"}, "%m/%d/%Y", DateOrder::MonthFirst},
      {{"03/04/2024", "2024-01-15"},
       "%m/%d/%Y",
       DateOrder::MonthFirst},  // both read: the pattern's
      {{"03/04/2024"}, "%d/%m/%Y", DateOrder::DayFirst},
      {{"15.01.2024", "02.01.24"}, "%m/%d/%Y", DateOrder::DayFirst},
      // Neither reads every row: the order that reads more.
      {{"15/01/2024", "16/01/2024", "01/17/2024"}, "%m/%d/%Y", DateOrder::DayFirst},
      {{"15/01/2024", "01/17/2024"}, "%m/%d/%Y", DateOrder::MonthFirst},
  };
  for (const auto& c : cases) {
    // The written return type matters: left to deduction, the lambda would return a std::string
    // copy instead of a view into the case's own string, which outlives the call.
    auto date = [&](size_t i) -> std::string_view { return c.dates[i]; };
    EXPECT_EQ(choose_date_order(c.dates.size(), date, c.pattern), c.order) << c.dates[0];
  }
  // With the order fixed, an ambiguous date is not retried the other way: 12/01/2024 is 12 January
  // even though the pattern passed in is month first. An unreadable date gives an empty optional
  // here, shown as "none", where parse_transaction throws.
  auto day_first = [](const char* t) {
    auto d = parse_statement_date(t, "%m/%d/%Y", DateOrder::DayFirst);
    return d ? d->to_string() : "none";
  };
  EXPECT_EQ(day_first("12/01/2024"), "2024-01-12") << "the default pattern is not tried";
  EXPECT_EQ(day_first("02.01.24"), "2024-01-02");
  EXPECT_EQ(day_first("2024-01-15"), "2024-01-15");
  EXPECT_EQ(day_first("45306"), "2024-01-15");
  // Day first would need a month 15, and falling back to month first would mix two orders in one
  // statement.
  EXPECT_EQ(day_first("01/15/2024"), "none");
  // A pattern's own order: its month before its day or after.
  EXPECT_EQ(pattern_date_order("%d.%m.%Y"), DateOrder::DayFirst);
  // A month name counts as the month, just as %m does.
  EXPECT_EQ(pattern_date_order("%b %d, %Y"), DateOrder::MonthFirst);
  // %D is the standard short form of %m/%d/%y, so it has an order although it contains neither %m
  // nor %d.
  EXPECT_EQ(pattern_date_order("%D"), DateOrder::MonthFirst);
  // Without a day and a month there is no order to report, and the result is empty rather than a
  // default.
  EXPECT_EQ(pattern_date_order("%Y"), std::nullopt);
}

// Spaces around the date are ignored when it is parsed, but the description is stored with its
// spaces untouched.
TEST(ImporterRows, TheTransactionBuilt) {
  auto t = parse_transaction(raw(" 2024-01-15", "  Coffee  ", "-4.50"), "acct-1", "%m/%d/%Y");
  EXPECT_EQ(t.account_id, "acct-1");
  EXPECT_EQ(t.description, "  Coffee  ");
  EXPECT_EQ(t.status, models::TransactionStatus::Cleared);
  // The identity is taken from the row as it was read, leading space in the date included, not
  // from the transaction's cleaned values.
  EXPECT_EQ(t.imported_id, import_identity(raw(" 2024-01-15", "  Coffee  ", "-4.50")));
  EXPECT_FALSE(t.category_id || t.payee || t.notes || t.transfer_pair_id);
  EXPECT_EQ(t.id.size(), 36u);
  EXPECT_EQ(t.row_version, 1);
}

// The identity is the 64-bit SipHash-1-3 of the row's date, description and amount, written in
// lower-case hex. The exact value is pinned because a change to the hash, the field order or the
// separators would give the same row a new identity, which would no longer match one made before.
TEST(ImporterIdentity, WorkedExampleAndWhatItDependsOn) {
  const std::string h = import_identity(raw("01/15/2024", "abc", "-4.50"));
  EXPECT_EQ(h, "e9c5b7961ae8d8e7");
  // Each field is followed by the byte FF, the last one too. FF never occurs in valid UTF-8, so
  // text in that encoding cannot imitate a separator. The literal is broken after the first FF
  // because "abc" are hex digits and would be drawn into the escape.
  EXPECT_EQ(siphash13(0, 0,
                      "01/15/2024\xFF"
                      "abc\xFF-4.50\xFF"),
            0xe9c5b7961ae8d8e7ull);
  // The raw texts alone: not the account, the pattern or the parsed values.
  EXPECT_EQ(parse_transaction(raw("01/15/2024", "abc", "-4.50"), "other", "%d/%m/%Y").imported_id,
            h);
  // The same day, or the same amount, in another spelling is a different row: neither 2024-01-15,
  // a trailing space, nor -4.5 gives the identity above.
  EXPECT_NE(import_identity(raw("2024-01-15", "abc", "-4.50")), h);
  EXPECT_NE(import_identity(raw("01/15/2024 ", "abc", "-4.50")), h);
  EXPECT_NE(import_identity(raw("01/15/2024", "abc", "-4.5")), h);
  // The separators keep the fields apart.
  EXPECT_NE(import_identity(raw("a", "bc", "1")), import_identity(raw("ab", "c", "1")));
  // Written without leading zeros.
  for (int i = 0; i < 200; ++i) {
    // About one hash in sixteen starts with a zero digit, so 200 rows should include roughly a
    // dozen whose identity is shorter than 16 characters.
    std::string id = import_identity(raw(std::to_string(i), "x", "1"));
    EXPECT_TRUE(id.size() <= 16 && id.front() != '0' &&
                id.find_first_not_of("0123456789abcdef") == std::string::npos)
        << id;
  }
}

// An independent reference for the importer's own SipHash, with c compression and d finalization
// rounds. The key is passed as 16 bytes, where siphash takes two 64-bit words.
uint64_t openssl_siphash(const unsigned char key[16], std::string_view msg, unsigned c,
                         unsigned d) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // OpenSSL's SipHash gives 16 bytes unless told otherwise, and the 128-bit form is a different
  // hash, not a longer version of the 64-bit one.
  size_t size = 8;
  // The parameters hold the addresses of c, d and size, not their values, so these variables must
  // stay alive until EVP_MAC_init has read them.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c),
                         OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d),
                         OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_END};
  unsigned char out[8] = {};
  size_t outl = 0;
  // The chain stops at the first step that fails, and ok then carries that failure past the
  // clean-up below.
  bool ok = EVP_MAC_init(ctx, key, 16, params) &&
            EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) &&
            EVP_MAC_final(ctx, out, &outl, sizeof out);
  // Both handles are released before the result is checked, so the throw below leaks neither.
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  if (!ok || outl != 8) throw std::runtime_error("OpenSSL SipHash failed");
  uint64_t v = 0;
  // SipHash writes its result least significant byte first. Going from out[7] down to out[0] puts
  // out[7] in the top byte, whatever the byte order of the machine: bytes 01 00 00 and so on give
  // 1.
  for (int i = 7; i >= 0; --i) v = (v << 8) | out[i];
  return v;
}

TEST(ImporterIdentity, SipHashVectors) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  // The same key as the byte array, read as two little-endian words: key[0], 00, is the lowest
  // byte of k0 and key[7], 07, its highest.
  const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  std::string msg;
  // Built byte by byte because the message starts with a zero byte, at which a string made from a
  // plain literal would end.
  for (int i = 0; i < 15; ++i) msg.push_back(static_cast<char>(i));
  // The published SipHash-2-4 vectors (key 00..0f; messages 00.., of length 0 and 15).
  EXPECT_EQ(siphash(k0, k1, "", 2, 4), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(siphash(k0, k1, msg, 2, 4), 0xa129ca6149be45e5ull);
  // SipHash-1-3 against OpenSSL's implementation, every tail length, both keys.
  const unsigned char zero[16] = {};
  msg.clear();
  // SipHash works in blocks of eight bytes and treats the remainder separately. Lengths 0 to 63
  // meet each remainder from 0 to 7 eight times, after zero to seven whole blocks.
  for (int len = 0; len < 64; ++len) {
    EXPECT_EQ(siphash13(k0, k1, msg), openssl_siphash(key, msg, 1, 3)) << "length " << len;
    EXPECT_EQ(siphash13(0, 0, msg), openssl_siphash(zero, msg, 1, 3)) << "length " << len;
    // Appending after the comparisons keeps the message exactly len bytes long at the top of each
    // round.
    msg.push_back(static_cast<char>(len));
  }
}

// Identical rows in one file are separate transactions, so their identities must differ: the first
// keeps the plain hash and later ones take -1, -2 in order of appearance.
TEST(ImporterIdentity, RepeatsWithinOneImport) {
  // Three identical rows with an unparseable one among them, and another row.
  std::vector<RawTransaction> rows = {raw("01/15/2024", "abc", "-4.50"), raw("bad", "abc", "-4.50"),
                                      raw("01/15/2024", "abc", "-4.50"),
                                      raw("01/16/2024", "x", "1"),
                                      raw("01/15/2024", "abc", "-4.50")};
  std::vector<models::Transaction> parsed;
  for (const auto& r : rows) {
    try {
      // The row dated "bad" throws before anything is appended, so it takes up no number: the next
      // identical row is -1, not -2.
      parsed.push_back(parse_transaction(r, "acct", "%m/%d/%Y"));
    } catch (const ImportError&) {
    }
  }
  auto manual =
      models::Transaction::create("acct", TransactionType::Income, models::Decimal(), {}, "m");
  // Placed between the first two identical rows, so that an entry without an identity is shown
  // neither to gain one nor to disturb the numbering.
  parsed.insert(parsed.begin() + 1, manual);  // without an identity: passed over
  disambiguate_import_ids(parsed);
  const std::string h = "e9c5b7961ae8d8e7";
  std::vector<std::optional<std::string>> ids;
  for (const auto& t : parsed) ids.push_back(t.imported_id);
  // The parentheses around the expected vector keep the macro from splitting its arguments at the
  // commas inside the braces.
  EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{h, std::nullopt, h + "-1",
                                                          import_identity(rows[3]), h + "-2"}));
}

// The format comes from the path's last extension alone, in any letter case. A dot in a folder
// name or at the start of the file name does not begin an extension. "dot." has an extension that
// is empty, which is reported differently from having none, and one that is not valid UTF-8 counts
// as none.
TEST(ImporterFiles, FormatRecognition) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"Statement.CSV", "csv"},
      {"/home/u/a.b/book.xlsx", "excel"},
      {"old.XLS", "excel"},
      {"bank.ofx", "ofx"},
      {"bank.QfX", "ofx"},
      {"money.qif", "qif"},
      {"notes.txt", "Unsupported file format: txt"},
      {"report.PDF", "Unsupported file format: pdf"},
      {"archive.TAR.GZ", "Unsupported file format: gz"},
      {"Ä.ÇSV", "Unsupported file format: çsv"},
      {"statement", "Unsupported file format: No file extension"},
      {".csv", "Unsupported file format: No file extension"},
      {"folder.csv/statement", "Unsupported file format: No file extension"},
      {"name.\xFF", "Unsupported file format: No file extension"},
      {"dot.", "Unsupported file format: "},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      // Holds the format name, or the message if the call throws, so one table covers both
      // outcomes.
      got = detect_file_format(c.path);
    } catch (const ImportError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.path;
  }
  // The path does not exist, so a message about the format rather than about reading shows which
  // check comes first.
  EXPECT_EQ(error_text([] { import_file("/nonexistent/notes.txt", {}); }),
            "Unsupported file format: txt")
      << "the file is not opened";
}

TEST(ImporterFiles, OversizedFilesAreRefusedBeforeReading) {
  testing::TempDir dir;
  for (const char* name : {"big.csv", "big.xlsx", "big.ofx", "big.qif"}) {
    auto path = dir.path() / name;
    // truncate needs an existing file, so an empty one is made first and closed at once.
    std::ofstream(path).close();
    // Lengthens the file to one byte over the limit without writing its contents, which on most
    // file systems takes almost no disk space. ASSERT ends the test if this fails, since a small
    // file would prove nothing below.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxStatementBytes + 1)), 0);
    EXPECT_EQ(error_text([&] { import_file(path, {}); }),
              "IO error: statement file is larger than 256 MiB and is not read")
        << name;
  }
}

// Twenty-five rows are cut to Row 1 to Row 10 in file order, while a file with fewer rows gives
// what it has.
TEST(ImporterFiles, PreviewKeepsTheFirstTenRows) {
  testing::TempDir dir;
  std::string csv = "Date,Description,Amount\n";
  for (int i = 1; i <= 25; ++i)
    csv += "01/" + std::to_string(i) + "/2024,Row " + std::to_string(i) + ",1\n";
  auto path = dir.write("s.csv", csv);
  auto rows = preview_import(path, {});
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows.front().description, "Row 1");
  EXPECT_EQ(rows.back().description, "Row 10");
  EXPECT_EQ(
      preview_import(dir.write("t.csv", "Date,Description,Amount\n01/01/2024,a,1\n"), {}).size(),
      1u);
}

// Files whose first 64 KiB alone would choose otherwise than the whole file:
// the preview makes the file's choices on all of it, as the import does.
TEST(ImporterFiles, PreviewShowsWhatTheImportStores) {
  // One byte more than 64 KiB, so that whatever grow appends as the tail lies wholly beyond that
  // first part.
  constexpr size_t kPast = 64 * 1024 + 1;
  // Adds the head to the text, then numbered units until the size reaches kPast, then the tail.
  // The tail is what changes the reading of everything before it.
  auto grow = [](std::string text, const std::string& head, auto unit, const std::string& tail) {
    text += head;
    for (int i = 0; text.size() < kPast; ++i) text += unit(i);
    return text + tail;
  };
  // The days run from 1 to 12 in month 02, so each of these dates reads both ways. Only the last,
  // 13/02, settles on day first, and that makes the first row 1 February instead of 2 January.
  const std::string day_first_qif = grow(
      "", "!Type:Bank\n",
      [](int i) { return "D" + std::to_string(1 + i % 12) + "/02/2024\nT-1\nPRow\n^\n"; },
      "D13/02/2024\nT-1\nPLast\n^\n");
  // The lone byte E9 near the end is not valid UTF-8, so the whole file is read as Windows-1252.
  // The earlier bytes C3 A9, a single letter in UTF-8, then become two characters, as the expected
  // first row shows.
  const std::string cp1252_after_utf8 = grow(
      "Date,Description,Amount\n", "01/02/2024,Caf\xC3\xA9,-1\n",
      [](int) { return std::string("01/02/2024,Shop,-1\n"); }, "01/03/2024,Caf\xE9,-2\n");
  // The repeated blocks have no closing tag and only the last one does. Judged by its first part
  // the file never closes a block; judged whole it does, and the unclosed blocks must still be
  // counted.
  const std::string unclosed_then_closed = grow(
      "", "<OFX>\n",
      [](int i) {
        return "<STMTTRN>\n<DTPOSTED>20240201\n<TRNAMT>-1\n<NAME>Shop " + std::to_string(i + 1) +
               "</NAME>\n";
      },
      "<STMTTRN><DTPOSTED>20240301<TRNAMT>-2<NAME>Closed</NAME></STMTTRN>\n</OFX>\n");
  // The tenth block's name is a CDATA section that holds blocks of its own
  // and runs past the preview's first read.
  std::string cdata_past_the_first_read = "<OFX>\n";
  // Nine ordinary blocks come first, so the one with the long name is the last that a ten-row
  // preview shows.
  for (int i = 1; i <= 9; ++i)
    cdata_past_the_first_read +=
        "<STMTTRN><DTPOSTED>20240201<TRNAMT>-1<NAME>Shop " + std::to_string(i) + "</STMTTRN>\n";
  // The STMTTRN tags inside the CDATA section are text, not rows. The Eleventh block after it
  // makes the import hold more rows than the preview, as the check below requires.
  cdata_past_the_first_read = grow(
      cdata_past_the_first_read, "<STMTTRN><DTPOSTED>20240202<TRNAMT>-2<MEMO>m<NAME><![CDATA[Tenth",
      [](int) { return std::string("<STMTTRN><DTPOSTED>20240301<TRNAMT>-9<NAME>In</STMTTRN>"); },
      "]]>\n</STMTTRN>\n<STMTTRN><DTPOSTED>20240203<TRNAMT>-3<NAME>Eleventh</STMTTRN></OFX>\n");
  struct Case {
    const char* name;
    // A reference, so the long texts are not copied; the strings declared above must outlive the
    // table.
    const std::string& bytes;
    std::vector<RawTransaction> first;  // the first rows shown and stored
  } cases[] = {
      {"day_first.qif",
       day_first_qif,
       {raw("2024-02-01", "Row", "-1"), raw("2024-02-02", "Row", "-1")}},
      {"cp1252.csv",
       cp1252_after_utf8,
       {raw("01/02/2024", "Caf\xC3\x83\xC2\xA9", "-1"), raw("01/02/2024", "Shop", "-1")}},
      {"mixed.ofx",
       unclosed_then_closed,
       {raw("2024-02-01", "Shop 1", "-1"), raw("2024-02-01", "Shop 2", "-1")}},
      {"cdata.ofx",
       cdata_past_the_first_read,
       {raw("2024-02-01", "Shop 1", "-1"), raw("2024-02-01", "Shop 2", "-1")}},
  };
  testing::TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.bytes);
    const std::vector<RawTransaction> stored = import_file(path, {});
    const std::vector<RawTransaction> shown = preview_import(path, {});
    // ASSERT, because with fewer rows the range taken below would run past the end of stored.
    ASSERT_GT(stored.size(), kPreviewRows) << c.name;
    EXPECT_EQ(shown, std::vector<RawTransaction>(stored.begin(), stored.begin() + kPreviewRows))
        << c.name;
    // Agreement alone is not enough, since preview and import could make the same wrong choice.
    // The first two rows pin which choice was made.
    EXPECT_EQ(std::vector<RawTransaction>(shown.begin(), shown.begin() + 2), c.first) << c.name;
  }
  // Every block of the statement that closes only its last one is stored.
  const std::vector<RawTransaction> blocks = import_file(dir.path() / "mixed.ofx", {});
  EXPECT_EQ(blocks.back(), raw("2024-03-01", "Closed", "-2"));
  // Counts the opening tags in the text itself, so the expected number follows the generated size.
  // This holds for this statement because none of its tags sit inside a CDATA section.
  size_t openings = 0;
  for (size_t at = unclosed_then_closed.find("<STMTTRN>"); at != std::string::npos;
       at = unclosed_then_closed.find("<STMTTRN>", at + 1))
    ++openings;
  EXPECT_EQ(blocks.size(), openings);
}

// A mapping may leave out keys, which then keep their defaults, and unknown keys such as "extra"
// are ignored.
TEST(ImporterJson, MappingRowAndResultForms) {
  using models::Json;
  auto m = models::decode<ImportMapping>(Json::parse(
      R"({"date_format":"%d.%m.%Y","debit_column":"Soll","credit_column":null,"skip_rows":2,"extra":1})"));
  EXPECT_EQ(m.date_column, "Date");
  EXPECT_EQ(m.date_format, "%d.%m.%Y");
  EXPECT_EQ(m.debit_column, "Soll");
  EXPECT_FALSE(m.credit_column);
  EXPECT_TRUE(m.has_header);
  EXPECT_EQ(m.skip_rows, 2u);
  // The array form fills the members in order, and those beyond its end keep their defaults.
  auto a = models::decode<ImportMapping>(Json::parse(R"(["D","Desc"])"));
  EXPECT_EQ(a.date_column, "D");
  EXPECT_EQ(a.description_column, "Desc");
  EXPECT_EQ(a.amount_column, "Amount");
  // A value of the wrong type is refused rather than converted or replaced by the default.
  EXPECT_THROW(models::decode<ImportMapping>(Json::parse(R"({"has_header":"yes"})")),
               models::DecodeError);

  RawTransaction r{"2024-01-05", "Shop",      "-1",        std::nullopt,
                   std::nullopt, "Groceries", std::nullopt};
  // Comparing the dumped text fixes the order of the keys as well. Unset debit and credit are
  // written as null, while the unset last member has no key at all.
  EXPECT_EQ(
      models::encode(r).dump(),
      R"({"date":"2024-01-05","description":"Shop","amount":"-1","debit":null,"credit":null,"category":"Groceries"})");
  ImportResult result;
  result.skipped_duplicates = 2;
  result.errors = {"Row error: Parse error: Invalid amount: x"};
  // An empty list of imported transactions is written as [], not left out.
  EXPECT_EQ(
      models::encode(result).dump(),
      R"({"imported":[],"skipped_duplicates":2,"errors":["Row error: Parse error: Invalid amount: x"]})");
}

}  // namespace
}  // namespace vk::services::importer
