// The statement import commands through the dispatcher: columns, preview,
// and imports that never create a row of an account twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "commands/import_backup_support.h"
#include "database/database.h"
#include "database/repository/categories_store.h"
#include "models/category_rule.h"
#include "models/written_json.h"

namespace vk::commands::testing {
namespace {

// Two identical rows (identities h and h-1), one row that does not parse.
const char* const kStatement =
    "Date,Description,Amount\n"
    "01/15/2024,abc,-4.50\n"
    "01/16/2024,COFFEE HOUSE,3.20\n"
    "13/45/2024,broken,1\n"
    "01/16/2024,COFFEE HOUSE,3.20\n";

// The members are built in the order they are declared, and that order matters: app_ needs the
// folder's path, and statement_ is written into the same folder. Each test starts from a fresh
// folder and a budget that is not open yet.
class ImportCommands : public ::testing::Test {
 protected:
  // The empty mapping leaves it to the import to find the columns. The call goes through ok, so an
  // error reply fails the test here.
  Json import(const fs::path& file, const std::string& account) {
    return app_.ok(
        "import_transactions",
        Json{{"path", file.string()}, {"accountId", account}, {"mapping", Json::object()}});
  }
  // Counts across all accounts, which is how two accounts with three rows each give 6.
  int64_t count() { return app_.ok("get_transaction_count").get<int64_t>(); }

  Folder home_;
  HomeApp app_{home_.path()};
  fs::path statement_ = write_file(home_ / "statement.csv", kStatement);
};

// The statement holds four data rows and one has an impossible date, so three are created. On the
// second import those three are recognised by their identities and skipped, and the broken row is
// reported again in the same words.
TEST_F(ImportCommands, ASecondImportOfTheSameFileCreatesNothing) {
  const std::string account = app_.open_with_account();
  const Json first = import(statement_, account);
  ASSERT_EQ(first["imported"].size(), 3u);
  EXPECT_EQ(first["skipped_duplicates"], 0);
  const Json row_error =
      Json::array({"Row error: Parse error: Could not parse date: 13/45/2024 (line 4)"});
  EXPECT_EQ(first["errors"], row_error);
  // The identity is pinned to a literal value: if its calculation changed, rows already stored
  // would no longer be recognised and would be created again.
  EXPECT_EQ(first["imported"][0]["imported_id"], "e9c5b7961ae8d8e7");
  const std::string h = first["imported"][1]["imported_id"];
  // Two identical rows in one file are two real transactions. The second gets the suffix "-1", so
  // it is neither dropped as a duplicate of the first nor lost track of on the next import.
  EXPECT_EQ(first["imported"][2]["imported_id"], h + "-1");
  for (const auto& t : first["imported"]) {
    EXPECT_EQ(t["row_version"], 1);
    EXPECT_EQ(t["status"], "cleared");
    EXPECT_EQ(t["account_id"], account);
  }

  const Json second = import(statement_, account);
  EXPECT_EQ(second["imported"], Json::array());
  EXPECT_EQ(second["skipped_duplicates"], 3);
  EXPECT_EQ(second["errors"], row_error);
  EXPECT_EQ(count(), 3);
}

// Duplicates are judged within one account. The second account takes all three rows although the
// first already has them, and then skips three when the file comes again.
TEST_F(ImportCommands, TheSameFileIntoAnotherAccountImportsEveryRow) {
  const std::string first_account = app_.open_with_account("First");
  const std::string other = app_.ok(
      "create_account", Json{{"request", {{"name", "Other"}, {"account_type", "savings"}}}})["id"];
  ASSERT_EQ(import(statement_, first_account)["imported"].size(), 3u);
  const Json into_other = import(statement_, other);
  EXPECT_EQ(into_other["imported"].size(), 3u);
  EXPECT_EQ(into_other["skipped_duplicates"], 0);
  EXPECT_EQ(count(), 6);
  // Each account still recognises its own rows.
  EXPECT_EQ(import(statement_, other)["skipped_duplicates"], 3);
}

TEST_F(ImportCommands, StoredRulesCategoriseNewRowsAndBuiltInRulesDoNot) {
  const std::string account = app_.open_with_account();
  // The rule is put directly into the store. Its pattern is in lower case and the description in
  // capitals, so the match ignores case.
  app_.state().database()->with_connection([](database::Connection& c) {
    database::repository::create_category_rule(
        c, models::CategoryRule::create("cat_expense_coffee", "coffee", "description"));
  });
  write_file(home_ / "shops.csv",
             "Date,Description,Amount\n01/02/2024,COFFEE HOUSE,-3\n01/03/2024,NETFLIX.COM,-9\n");
  const Json result = import(home_ / "shops.csv", account);
  ASSERT_EQ(result["imported"].size(), 2u);
  EXPECT_EQ(result["imported"][0]["category_id"], "cat_expense_coffee");
  // No stored rule fits this row, so its category stays null.
  EXPECT_EQ(result["imported"][1]["category_id"], nullptr);
}

// The row with the "-1" identity is the last one created, so two rows are already in when the
// store refuses. A count of 0 afterwards shows that those two were taken back as well.
TEST_F(ImportCommands, AStoreFailurePartWayRollsTheWholeImportBack) {
  const std::string account = app_.open_with_account();
  // The third row to be created is refused by the store.
  app_.state().database()->with_connection([](database::Connection& c) {
    // In SQLite, RAISE(ABORT) undoes only the statement that failed and leaves the transaction
    // open. The earlier rows disappear only because the import rolls its whole transaction back.
    c.execute_batch(
        "CREATE TRIGGER refuse_third BEFORE INSERT ON transactions "
        "WHEN NEW.imported_id LIKE '%-1' BEGIN SELECT RAISE(ABORT, 'disk on fire'); END;");
  });
  EXPECT_EQ(app_.err("import_transactions", Json{{"path", statement_.string()},
                                                 {"accountId", account},
                                                 {"mapping", Json::object()}}),
            "SQLite error: disk on fire");
  EXPECT_EQ(count(), 0);
  app_.state().database()->with_connection(
      [](database::Connection& c) { c.execute_batch("DROP TRIGGER refuse_third"); });
  // With the trigger gone all three rows are created and none is skipped, so the failed attempt
  // left no identities behind.
  EXPECT_EQ(import(statement_, account)["imported"].size(), 3u);
}

TEST_F(ImportCommands, AnUnknownAccountIsTheStoresErrorAndNothingIsStored) {
  app_.ok("init_app");
  // The account is not looked up beforehand in words of its own: the foreign key refuses the row,
  // and its message is what the caller sees.
  EXPECT_EQ(app_.err("import_transactions", Json{{"path", statement_.string()},
                                                 {"accountId", "no-such-account"},
                                                 {"mapping", Json::object()}}),
            "SQLite error: FOREIGN KEY constraint failed");
  EXPECT_EQ(count(), 0);
}

TEST_F(ImportCommands, EveryRowFailingCreatesNothing) {
  const std::string account = app_.open_with_account();
  // Both rows are bad in different ways, one in its date and one in its amount. The amount is
  // reported without its space, as 12.34CR.
  write_file(home_ / "bad.csv", "Date,Description,Amount\nnope,a,1\n01/02/2024,b,12.34 CR\n");
  const Json result = import(home_ / "bad.csv", account);
  EXPECT_EQ(result["imported"], Json::array());
  EXPECT_EQ(result["skipped_duplicates"], 0);
  EXPECT_EQ(result["errors"],
            Json::array({"Row error: Parse error: Could not parse date: nope (line 2)",
                         "Row error: Parse error: Invalid amount: 12.34CR (line 3)"}));
  EXPECT_EQ(count(), 0);
}

TEST_F(ImportCommands, AEuropeanBankFileIsReadInOneOrderAndEveryRowLeftOutIsReported) {
  const std::string account = app_.open_with_account();
  // Windows-1252, semicolons, decimal commas, day-first dates, a trailer.
  write_file(home_ / "konto.csv",
             "Datum;Empf\xE4nger;Betrag\r\n"
             "15/01/2024;Caf\xE9 M\xFCller;-1.006,60\r\n"
             "12/01/2024;Miete;-19,78\r\n"
             "13/01/2024;;5,00\r\n"
             "***END OF FILE***\r\n");
  // The mapping is UTF-8 and the file is Windows-1252: a capital letter written as two bytes here
  // has to match the small letter that is the single byte E4 there. That works only if the header
  // is decoded first and then compared without regard to case.
  const Json mapping{{"date_column", "Datum"},
                     {"description_column", "EMPF\xC3\x84NGER"},
                     {"amount_column", "Betrag"}};
  const Json result = app_.ok(
      "import_transactions",
      Json{{"path", (home_ / "konto.csv").string()}, {"accountId", account}, {"mapping", mapping}});
  ASSERT_EQ(result["imported"].size(), 2u);
  // 15 cannot be a month, so this row settles the day-first order for the whole file, including
  // 12/01, which could be read either way by itself.
  EXPECT_EQ(result["imported"][0]["date"], "2024-01-15");
  EXPECT_EQ(result["imported"][0]["description"], "Caf\xC3\xA9 M\xC3\xBCller");
  // In -1.006,60 the dot groups thousands and the comma marks the decimals. The sign moves into
  // the transaction type, leaving 1006.60 as an expense.
  EXPECT_EQ(result["imported"][0]["amount"], "1006.60");
  EXPECT_EQ(result["imported"][0]["transaction_type"], "expense");
  EXPECT_EQ(result["imported"][1]["date"], "2024-01-12") << "not 1 December";
  EXPECT_EQ(result["imported"][1]["amount"], "19.78");
  // The second message counts records from zero with the header as 0, so the trailer on the fifth
  // line is record 4. Byte 103 is the offset of the newline before it in the UTF-8 text, where the
  // three accented letters take two bytes each.
  EXPECT_EQ(result["errors"],
            Json::array({"Row error: Parse error: No description (line 4)",
                         "Row error: Parse error: CSV error: record 4 (line: 4, byte: 103): found "
                         "record with 1 fields, but the previous record has 3 fields"}));

  // The preview shows the rows read, without those left out.
  const Json preview = app_.ok(
      "preview_import", Json{{"path", (home_ / "konto.csv").string()}, {"mapping", mapping}});
  ASSERT_EQ(preview.size(), 2u);
  // The preview keeps the sign that the import turns into a type.
  EXPECT_EQ(preview[1]["amount"], "-19.78");
}

// A STMTTRN tag inside a CDATA section is text, in a version 1 and a
// version 2 statement alike: the preview, the import in the plain reply and
// the import in the window's reply all give the three transactions whole.
TEST_F(ImportCommands, AStatementTagInsideCdataSplitsNoTransaction) {
  // In this form the value tags are left unclosed and end with the line, so the reader cannot rely
  // on closing tags. The second transaction has an opening tag inside its name and a closing tag
  // inside its memo.
  const std::string sgml =
      "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKTRANLIST>\n"
      "<STMTTRN>\n<DTPOSTED>20240115\n<TRNAMT>-1.00\n<NAME>First shop\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>20240116\n<TRNAMT>-2.00\n<NAME><![CDATA[Second <STMTTRN> shop]]>\n"
      "<MEMO><![CDATA[ref </STMTTRN> 7]]>\n</STMTTRN>\n"
      "<STMTTRN>\n<DTPOSTED>20240117\n<TRNAMT>-3.00\n<NAME>Third shop\n</STMTTRN>\n"
      "</BANKTRANLIST></OFX>\n";
  const std::string xml =
      "<?xml version=\"1.0\"?><?OFX OFXHEADER=\"200\" VERSION=\"220\"?><OFX><BANKTRANLIST>"
      "<STMTTRN><DTPOSTED>20240115</DTPOSTED><TRNAMT>-1.00</TRNAMT><NAME>First shop</NAME>"
      "</STMTTRN><STMTTRN><DTPOSTED>20240116</DTPOSTED><TRNAMT>-2.00</TRNAMT>"
      "<NAME><![CDATA[Second <STMTTRN> shop]]></NAME><MEMO><![CDATA[ref </STMTTRN> 7]]></MEMO>"
      "</STMTTRN><STMTTRN><DTPOSTED>20240117</DTPOSTED><TRNAMT>-3.00</TRNAMT>"
      "<NAME>Third shop</NAME></STMTTRN></BANKTRANLIST></OFX>";
  // Each entry is date, description and amount joined by spaces. Name and memo together make the
  // description, with " - " between them.
  const std::vector<std::string> expected{
      "2024-01-15 First shop 1.00", "2024-01-16 Second <STMTTRN> shop - ref </STMTTRN> 7 2.00",
      "2024-01-17 Third shop 3.00"};
  app_.ok("init_app");
  // The extension varies along with the version, so both .ofx and .qfx are covered.
  for (const auto& [name, text] : {std::pair{"v1.ofx", sgml}, {"v2.qfx", xml}}) {
    const fs::path file = write_file(home_ / name, text);
    std::vector<std::string> previewed;
    // The preview's amounts carry a minus sign and the imported ones do not; substr(1) drops it so
    // that one expected list serves for all three comparisons.
    for (const auto& r :
         app_.ok("preview_import", Json{{"path", file.string()}, {"mapping", Json::object()}}))
      previewed.push_back(r["date"].get<std::string>() + " " + r["description"].get<std::string>() +
                          " " + r["amount"].get<std::string>().substr(1));
    EXPECT_EQ(previewed, expected) << name;
    for (const auto forms : {models::WrittenForms::Plain, models::WrittenForms::Packed}) {
      app_.set_reply_forms(forms);
      // Each reply form gets a new account. In a shared one the second import would skip all three
      // rows as duplicates and return nothing to compare.
      const std::string account = app_.ok(
          "create_account",
          Json{{"request",
                {{"name", std::string(name) +
                              (forms == models::WrittenForms::Plain ? " plain" : " window")},
                 {"account_type", "checking"}}}})["id"];
      const Json result = import(file, account);
      std::vector<std::string> imported;
      for (const auto& t : result["imported"])
        imported.push_back(t["date"].get<std::string>() + " " +
                           t["description"].get<std::string>() + " " +
                           t["amount"].get<std::string>());
      EXPECT_EQ(imported, expected) << name;
      EXPECT_EQ(result["errors"], Json::array()) << name;
      // Back to the plain form before the stored rows are read, so they are compared in the same
      // form in both rounds.
      app_.set_reply_forms(models::WrittenForms::Plain);
      std::vector<std::string> stored;
      for (const auto& t :
           app_.ok("get_transactions", Json{{"filter", {{"account_ids", Json::array({account})}}}}))
        stored.push_back(t["date"].get<std::string>() + " " + t["description"].get<std::string>() +
                         " " + t["amount"].get<std::string>());
      // Sorted so that the test does not depend on the order in which rows are returned. Each text
      // begins with its date, so sorting puts them in date order, as in the expected list.
      std::sort(stored.begin(), stored.end());
      EXPECT_EQ(stored, expected) << name;
    }
  }
}

// An amount of more digits than the money forms accept is shown in the
// preview as the file writes it, and the import refuses its row in the
// forms' words instead of storing it to be shown rounded.
TEST_F(ImportCommands, AnAmountTheFormsRefuseIsARowErrorAndThePreviewShowsItAsWritten) {
  const std::string account = app_.open_with_account();
  // The first amount has 20 digits. The second has 14 before the point and 1 after it, exactly the
  // 15 that are allowed, so it marks the widest amount still kept.
  const fs::path file = write_file(home_ / "long.csv",
                                   "Date,Description,Amount\n"
                                   "01/15/2024,Huge,-12345678901234567890\n"
                                   "01/16/2024,Widest kept,-99999999999999.9\n");
  const Json preview =
      app_.ok("preview_import", Json{{"path", file.string()}, {"mapping", Json::object()}});
  ASSERT_EQ(preview.size(), 2u);
  // All digits must be there as text; passing the amount through a floating-point number would
  // round it.
  EXPECT_EQ(preview[0]["amount"], "-12345678901234567890");
  const Json result = import(file, account);
  // The refused row does not stop the import: the other row is still created.
  ASSERT_EQ(result["imported"].size(), 1u);
  EXPECT_EQ(result["imported"][0]["amount"], "99999999999999.9");
  EXPECT_EQ(
      result["errors"],
      Json::array({"Row error: Parse error: This amount is outside the range of money amounts "
                   "that can be kept and shown exactly: use at most 15 digits. "
                   "(-12345678901234567890) (line 2)"}));
  EXPECT_EQ(count(), 1);
}

// init_app is not called in this test, so whatever succeeds here does so without a database.
TEST_F(ImportCommands, ColumnsAndPreviewWorkBeforeABudgetIsOpen) {
  // The header's stray spaces are deliberate: the column names are returned exactly as the file
  // has them, untrimmed.
  write_file(home_ / "spaced.csv", " Date,Amount ,DESCRIPTION\n1/2/2024,3,x\n");
  write_file(home_ / "book.xlsx", "not even a workbook");
  // These files are empty, so the "__AUTO__" answer comes from the extension alone, and the
  // capitals show that its case does not matter.
  write_file(home_ / "bank.QFX", "");
  write_file(home_ / "bank.qif", "");
  write_file(home_ / "statement.pdf", "");
  struct Case {
    const char* file;
    Json answer;
  } cases[] = {
      {"spaced.csv", Json::array({" Date", "Amount ", "DESCRIPTION"})},
      {"bank.QFX", Json::array({"__AUTO__"})},
      {"bank.qif", Json::array({"__AUTO__"})},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app_.ok("detect_import_columns", Json{{"path", (home_ / c.file).string()}}), c.answer)
        << c.file;
  EXPECT_EQ(app_.err("detect_import_columns", Json{{"path", (home_ / "statement.pdf").string()}}),
            "Unsupported file format: pdf");
  // A workbook answers its own header row, so a file that is none fails.
  EXPECT_EQ(app_.err("detect_import_columns", Json{{"path", (home_ / "book.xlsx").string()}}),
            "Excel error: Zip error: Not a zip archive");

  std::string rows = "Date,Description,Amount\n";
  // The loop stops at 25 to stay within January, so every row has a valid date. With 25 good rows,
  // the 10 in the preview are its limit and not what was left after errors.
  for (int i = 1; i <= 25; ++i)
    rows += "01/" + std::to_string(i) + "/2024,row " + std::to_string(i) + ",1\n";
  write_file(home_ / "long.csv", rows);
  const Json preview = app_.ok(
      "preview_import", Json{{"path", (home_ / "long.csv").string()}, {"mapping", Json::object()}});
  ASSERT_EQ(preview.size(), 10u);
  EXPECT_EQ(preview[9]["description"], "row 10");

  // The import reads its file first, so a file error wins over the closed budget.
  EXPECT_EQ(app_.err("import_transactions", Json{{"path", (home_ / "statement.pdf").string()},
                                                 {"accountId", "a"},
                                                 {"mapping", Json::object()}}),
            "Unsupported file format: pdf");
  // This file is readable, so the import gets past it and only then meets the closed budget.
  EXPECT_EQ(app_.err("import_transactions", Json{{"path", statement_.string()},
                                                 {"accountId", "a"},
                                                 {"mapping", Json::object()}}),
            "Database not initialized");
}

TEST_F(ImportCommands, EveryCommandRefusesAPathTheGuardRefuses) {
  // A second temporary folder, which lies outside the application's home.
  Folder elsewhere;
  const fs::path outside = write_file(elsewhere / "statement.csv", kStatement);
  // This one is inside the home folder, so only the rule about .gnupg can refuse it. Both files
  // exist and hold a good statement, which rules out a reading error as the cause.
  const fs::path key = write_file(home_ / ".gnupg/statement.csv", kStatement);
  const Json mapping = Json::object();
  for (const auto& [file, refusal] :
       {std::pair{outside, "Path must be within user's home directory"},
        std::pair{key, "Access to .gnupg is not allowed"}}) {
    EXPECT_EQ(app_.err("detect_import_columns", Json{{"path", file.string()}}), refusal);
    EXPECT_EQ(app_.err("preview_import", Json{{"path", file.string()}, {"mapping", mapping}}),
              refusal);
    // The budget is closed here as well, yet the path refusal is what comes back: the guard is
    // asked before the database.
    EXPECT_EQ(app_.err("import_transactions",
                       Json{{"path", file.string()}, {"accountId", "a"}, {"mapping", mapping}}),
              refusal);
  }
}

}  // namespace
}  // namespace vk::commands::testing
