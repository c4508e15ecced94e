// Statement files through the built headless driver: what a bank or a
// spreadsheet program writes is read, or the reply says why nothing was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;
using Folder = vk::testing::TempDir;
using Session = vk::testing::InvokeSession;

// Starts with the byte order mark FF FE and then puts the low byte of each unit first, so U+00E9
// becomes E9 00.
std::string utf16le(std::u16string_view text) {
  std::string out = "\xFF\xFE";
  // Each unit is appended as a string of exactly two chars, so a high byte of zero is kept: D
  // becomes 44 00. Appending a C string would stop at that zero.
  for (char16_t u : text)
    out += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

// Every test gets its own folders, driver and account, so the transaction counts below start from
// zero.
class ImportEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    EXPECT_EQ(vk_.ok("init_app"), nullptr);
    account_ = vk_.ok(
        "create_account",
        {{"request",
          {{"name", "Checking"}, {"account_type", "checking"}, {"starting_balance", "0"}}}})["id"];
  }
  // Binary mode keeps the line ends and zero bytes as given. The temporary stream closes at the
  // end of its statement, so the file is complete before the driver is told its path.
  std::string file(const std::string& name, const std::string& bytes) {
    const auto path = home_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  // Returns the whole reply, ok or err, because some tests expect the import to be refused.
  Json import(const std::string& path, const Json& mapping = Json::object()) {
    return vk_.ask("import_transactions",
                   {{"path", path}, {"accountId", account_}, {"mapping", mapping}});
  }

  // The folders stand before the session because it is built from their paths; members are
  // destroyed in reverse, so the session also goes before its folders are removed.
  Folder data_, home_;
  Session vk_{data_.path(), home_.path()};
  std::string account_;
};

// The OFX case declares CHARSET:1252 though its bytes are UTF-16, and still has to give the right
// name, so the declared charset must not decide. The last file ends its lines with a bare carriage
// return.
TEST_F(ImportEndToEnd, Utf16AndCrOnlyStatementsImportTheirRows) {
  struct Case {
    const char* name;
    // A std::string keeps its length, which the zero bytes of UTF-16 text need.
    std::string bytes;
    const char* description;
  } cases[] = {
      {"unicode.qif", utf16le(u"!Type:Bank\r\nD01/02/2024\r\nT(5.00)\r\nPCaf\u00E9\r\n^\r\n"),
       "Caf\xC3\xA9"},
      {"unicode.ofx",
       utf16le(u"OFXHEADER:100\r\nCHARSET:1252\r\n\r\n<OFX><STMTTRN><DTPOSTED>20240102"
               u"<TRNAMT>-5.00<NAME>M\u00FCller</STMTTRN></OFX>"),
       "M\xC3\xBCller"},
      {"mac.qif", "!Type:Bank\rD01/02/2024\rT-5.00\rPOld Mac\r^\r", "Old Mac"},
  };
  for (const auto& c : cases) {
    const std::string path = file(c.name, c.bytes);
    ASSERT_EQ(vk_.ok("detect_import_columns", {{"path", path}}), Json::array({"__AUTO__"}));
    // The preview must already show the decoded text, with the same empty mapping that the import
    // uses.
    const Json preview = vk_.ok("preview_import", {{"path", path}, {"mapping", Json::object()}});
    ASSERT_EQ(preview.size(), 1u) << c.name;
    EXPECT_EQ(preview[0]["description"], c.description) << c.name;
    const Json reply = import(path);
    ASSERT_TRUE(reply.contains("ok")) << c.name << ": " << reply.dump();
    ASSERT_EQ(reply["ok"]["imported"].size(), 1u) << c.name;
    const Json& t = reply["ok"]["imported"][0];
    // 01/02/2024 in the QIF files is read month first, which gives the same day as 20240102 in the
    // OFX file.
    EXPECT_EQ(t["date"], "2024-01-02") << c.name;
    EXPECT_EQ(t["description"], c.description) << c.name;
    // The sign moves into the type: (5.00) and -5.00 both become the amount 5.00 of an expense.
    EXPECT_EQ(t["amount"], "5.00") << c.name;
    EXPECT_EQ(t["transaction_type"], "expense") << c.name << ": (5.00) is money out";
  }
  // One row from each of the three imports; the previews stored nothing.
  EXPECT_EQ(vk_.ok("get_transaction_count"), 3);
}

// An empty file, a header without rows and an OFX file without transactions must all give one and
// the same sentence.
TEST_F(ImportEndToEnd, AFileThatGivesNoRowIsRefusedWithASentence) {
  const std::string none = "Parse error: No transactions were found in this file.";
  // The first element names its pair type, so the list has a type to deduce and the later braces
  // convert to it.
  for (const auto& [name, bytes] : {std::pair<const char*, std::string>{"empty.csv", ""},
                                    {"header.csv", "Date,Description,Amount\r\n"},
                                    {"signon.ofx", "<OFX><SIGNONMSGSRSV1/></OFX>"}}) {
    const std::string path = file(name, bytes);
    // The whole reply is compared, so the preview has to refuse exactly as the import does.
    EXPECT_EQ(vk_.ask("preview_import", {{"path", path}, {"mapping", Json::object()}}),
              Json({{"err", none}}))
        << name;
    EXPECT_EQ(import(path), Json({{"err", none}})) << name;
  }
  EXPECT_EQ(vk_.ok("get_transaction_count"), 0);
}

TEST_F(ImportEndToEnd, EveryRowErrorNamesWhereTheRowStands) {
  const std::string path = file("errors.csv",
                                "Date,Description,Amount\n"
                                "01/02/2024,Kept,1.00\n"
                                "01/03/2024,No amount,\n"
                                "0000-01-04,Year zero,2.00\n"
                                "\"01/05/2024\",\"Two\nlines\",x\n"
                                "01/06/2024,Also kept,(3.50)\n");
  const Json reply = import(path);
  ASSERT_TRUE(reply.contains("ok")) << reply.dump();
  EXPECT_EQ(reply["ok"]["errors"],
            Json::array({"Row error: Parse error: Invalid amount: the amount is empty (line 3)",
                         "Row error: Parse error: Could not parse date: 0000-01-04 (line 4)",
                         "Row error: Parse error: Invalid amount: x (line 5)"}));
  // The first and last data rows remain, the last one after all three errors.
  ASSERT_EQ(reply["ok"]["imported"].size(), 2u);
  EXPECT_EQ(reply["ok"]["imported"][1]["amount"], "3.50");
  EXPECT_EQ(reply["ok"]["imported"][1]["transaction_type"], "expense");

  // The other readers count as their files do: QIF lines, OFX transactions.
  const Json qif =
      import(file("errors.qif", "!Type:Bank\nD01/02/2024\nT1\nPA\n^\nD01/03/2024\nTabc\nPB\n^\n"));
  EXPECT_EQ(qif["ok"]["errors"],
            Json::array({"Row error: Parse error: Invalid amount: abc (line 6)"}));
  // This file has no line breaks at all, so a line number would say nothing and the second
  // transaction is named by its count.
  const Json ofx = import(file("errors.ofx",
                               "<OFX><STMTTRN><DTPOSTED>20240102<TRNAMT>1<NAME>A</STMTTRN>"
                               "<STMTTRN><DTPOSTED>20240103<TRNAMT>1..2<NAME>B</STMTTRN></OFX>"));
  EXPECT_EQ(ofx["ok"]["errors"],
            Json::array({"Row error: Parse error: Invalid amount: 1..2 (transaction 2)"}));
}

}  // namespace
