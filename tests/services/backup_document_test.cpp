// The backup document as written and read, the version rule, and the
// messages a restore collects.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/file.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "models/account.h"
#include "models/category.h"
#include "models/transaction.h"
#include "services/backup.h"
#include "services/backup_file.h"
#include "services/backup_support.h"

namespace vk::services::testing {
namespace {

namespace repo = database::repository;
using models::Json;

// Checks the backup document as text, through format_backup_document and parse_backup_document,
// and as a file, through the export, info and import calls. The text tests start from the small
// document built here, alter its JSON or its raw text, and compare what is read back or the
// message of the BackupError. The file tests share a fixture with one folder, one database and one
// backup path. Its restore_error writes a document to that path before importing it, so a later
// step of the same test can still read the file.
BackupData small_document() {
  BackupData d;
  // The counts do not follow from the lists: seven categories are claimed while the list is empty.
  // The expected text repeats the 7, so formatting writes the metadata as given.
  d.metadata = {"1.0", "2024-03-05T14:07:09.250+00:00", "1.1.0", 1, 0, 7};
  // Members are given out of order, z before a as well, because the expected text has the members
  // of a list element sorted at both depths.
  d.accounts.push_back(Json{{"name", "Café"},
                            {"balance", "1.50"},
                            {"tags", Json::array()},
                            {"nested", {{"z", 1}, {"a", nullptr}}}});
  return d;
}

TEST(BackupDocument, IsWrittenInItsFixedLayout) {
  // Metadata and the lists keep a set order that is not alphabetical, unlike the members inside an
  // element. Empty lists stay on one line, the é is written as itself and not as an escape, and no
  // newline follows the last brace.
  const std::string expected =
      "{\n"
      "  \"metadata\": {\n"
      "    \"version\": \"1.0\",\n"
      "    \"created_at\": \"2024-03-05T14:07:09.250+00:00\",\n"
      "    \"app_version\": \"1.1.0\",\n"
      "    \"account_count\": 1,\n"
      "    \"transaction_count\": 0,\n"
      "    \"category_count\": 7\n"
      "  },\n"
      "  \"accounts\": [\n"
      "    {\n"
      "      \"balance\": \"1.50\",\n"
      "      \"name\": \"Café\",\n"
      "      \"nested\": {\n"
      "        \"a\": null,\n"
      "        \"z\": 1\n"
      "      },\n"
      "      \"tags\": []\n"
      "    }\n"
      "  ],\n"
      "  \"transactions\": [],\n"
      "  \"categories\": [],\n"
      "  \"budgets\": [],\n"
      "  \"recurring\": [],\n"
      "  \"goals\": [],\n"
      "  \"category_rules\": []\n"
      "}";
  EXPECT_EQ(format_backup_document(small_document()), expected);
  const BackupData back = parse_backup_document(expected);
  EXPECT_EQ(back.metadata, small_document().metadata);
  EXPECT_EQ(back.accounts, small_document().accounts);
}

TEST(BackupDocument, ReadingRefusesWhatIsNotABackup) {
  const std::string good = format_backup_document(small_document());
  // Takes one top-level member out of a good document, so that the missing member is the sole
  // reason for the refusal.
  auto without = [&](const std::string& key) {
    Json doc = Json::parse(good);
    doc.erase(key);
    return doc.dump();
  };
  Json bad_count = Json::parse(good);
  bad_count["metadata"]["account_count"] = -1;
  Json not_list = Json::parse(good);
  not_list["goals"] = Json::object();

  // The duplicate-field case is raw text because a Json object cannot hold two members of one
  // name. That text also lacks the other metadata fields and the lists, so its expected message
  // shows that the duplicate is reported ahead of what is missing.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {without("goals"), "Serialization error: missing field `goals` in the backup document"},
      {without("metadata"), "Serialization error: missing field `metadata` in the backup document"},
      {bad_count.dump(), "Serialization error: invalid value: integer `-1`, expected u64"},
      {not_list.dump(), "Serialization error: invalid type: map, expected a sequence for `goals`"},
      {"[]", "Serialization error: invalid type: sequence, expected struct BackupData"},
      {R"({"metadata": {"version": "1.0", "version": "2.0"}})",
       "Serialization error: duplicate field `version`"},
  };
  for (const auto& c : cases) {
    try {
      parse_backup_document(c.text);
      // Reached when nothing was thrown. ADD_FAILURE does not end the test, so the remaining cases
      // still run.
      ADD_FAILURE() << "read: " << c.text;
    } catch (const BackupError& e) {
      EXPECT_EQ(e.kind(), BackupError::Kind::Serialization);
      EXPECT_EQ(e.what(), c.error) << c.text;
    }
  }
  // Malformed text and anything after the document are refused too, with
  // the reader's position.
  for (const std::string& text : {good + " {}", good.substr(0, good.size() - 3)}) {
    // The first text is whole but has a second value after it. The second loses its last three
    // characters, a bracket, a newline and a brace, so it ends inside the open category_rules
    // list.
    try {
      parse_backup_document(text);
      ADD_FAILURE() << "read malformed text";
    } catch (const BackupError& e) {
      EXPECT_NE(std::string(e.what()).find("Serialization error: parse error at line"),
                std::string::npos)
          << e.what();
    }
  }
}

TEST(BackupDocument, ReadingIgnoresExtraMembersAndKeepsAnyListElement) {
  Json doc = Json::parse(format_backup_document(small_document()));
  doc["extra"] = 1;
  doc["metadata"]["note"] = "hi";
  doc["metadata"]["account_count"] = 10;  // counts are reported as they stand
  // A number, a string and a null are no goals, yet they are read: the document reader checks that
  // the member is a list and leaves judging its elements to the restore.
  doc["goals"] = Json::array({1, "two", nullptr});
  const BackupData d = parse_backup_document(doc.dump());
  EXPECT_EQ(d.metadata.account_count, 10u);
  EXPECT_EQ(d.goals, (std::vector<Json>{1, "two", nullptr}));
}

TEST(BackupDocument, ANumberADoubleWouldChangeIsKeptAsItsLiteral) {
  std::string text = format_backup_document(small_document());
  // Written by hand: the library would print the number through a double.
  const std::string kept = R"("balance": "1.50")";
  // The search result is asserted before it is used, since replacing at npos would throw and hide
  // the real cause, a changed layout.
  const size_t at = text.find(kept);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, kept.size(), R"("balance": 123456789.123456789, "rate": 0.25)");
  const BackupData d = parse_backup_document(text);
  ASSERT_EQ(d.accounts.size(), 1u);
  // 123456789.123456789 has 18 significant digits, more than a double can be relied on to keep, so
  // the reader hands it over as a string of the same digits. The 0.25 beside it is exact in binary
  // and stays a number.
  EXPECT_EQ(d.accounts[0]["balance"], "123456789.123456789");
  EXPECT_EQ(models::Kind<models::Decimal>::decode(d.accounts[0]["balance"]).to_string(),
            "123456789.123456789");
  EXPECT_TRUE(d.accounts[0]["rate"].is_number_float());
}

TEST(BackupDocument, TheProposedNameCarriesTheUtcTime) {
  const auto at = models::Timestamp::parse_stored("2024-03-05T04:07:09.999+00:00");
  // The .999 is dropped and not rounded, which would give 040710, and the hour keeps its leading
  // zero.
  EXPECT_EQ(backup_file_name(*at), "vornkettle_backup_20240305_040709.json");
}

// folder_ is declared first because db_ and file_ are built from it. Members are destroyed in
// reverse order, so the database is closed before the folder object goes.
class BackupFiles : public ::testing::Test {
 protected:
  BackupFiles() {
    // The data folder is made before the database is opened inside it.
    fs::create_directories(folder_ / "data");
    db_ = std::make_unique<database::Database>(folder_ / "data/vornkettle.db");
  }
  // Gives the message of a failed import, or an empty string when none was thrown. The import's
  // own report is dropped here, so an empty result does not say that nothing was altered.
  std::string restore_error(const BackupData& d) {
    write_text(file_, format_backup_document(d));
    try {
      backup::import_backup_from_file(*db_, file_);
      return "";
    } catch (const BackupError& e) {
      return e.what();
    }
  }
  size_t count(const std::string& table) { return stored_rows(*db_, table).size(); }

  TempFolder folder_;
  std::unique_ptr<database::Database> db_;
  fs::path file_ = folder_ / "backup.json";
};

TEST_F(BackupFiles, ANewerVersionIsShownButNotRestored) {
  BackupData d = backup::create_backup(*db_);
  d.metadata.version = "2.0";
  // With an account in the document, the count of 0 below shows that the version is judged before
  // a record is stored.
  d.accounts.push_back(
      models::encode_sorted(models::Account::create("New", models::AccountType::Cash)));
  EXPECT_EQ(restore_error(d), "Version mismatch: expected 1.0, got 2.0");
  EXPECT_EQ(count("accounts"), 0u);
  EXPECT_EQ(backup::get_backup_info(file_).version, "2.0");

  // Versions are compared as exact text: a longer form, a shorter form and a leading space are
  // each refused.
  for (const char* near : {"1.0.0", "1", " 1.0"}) {
    d.metadata.version = near;
    EXPECT_EQ(restore_error(d), std::string("Version mismatch: expected 1.0, got ") + near);
  }
}

TEST_F(BackupFiles, ARestoreReportsEveryFailureButAnAlreadyStoredRecord) {
  auto kept = models::Account::create("Kept", models::AccountType::Checking);
  db_->with_connection([&](database::Connection& c) { repo::create_account(c, kept); });

  BackupData d = backup::create_backup(*db_);  // the kept account and the built-ins
  Json nameless =
      models::encode_sorted(models::Category::create("x", models::CategoryType::Expense, "#fff"));
  // The id stays in the record, and the message falls back on it because there is no name to show.
  nameless.erase("name");
  d.categories.push_back(nameless);
  auto fresh = models::Account::create("Fresh", models::AccountType::Savings);
  d.accounts.push_back(models::encode_sorted(fresh));
  d.transactions.push_back(models::encode_sorted(models::Transaction::create(
      "no-such-account", models::TransactionType::Expense, *models::Decimal::parse("1"),
      *models::Date::parse("2024-01-01"), "Lost")));

  // The category is item 36 because 35 built-in ones precede it. The kept account is in the file
  // and in the database already, and it is passed over without a message.
  EXPECT_EQ(
      restore_error(d),
      "Database error: Invalid data: Backup imported with 2 errors: Category parse error (item "
      "36 of categories, id '" +
          nameless["id"].get<std::string>() +
          "'): missing field `name`; Transaction 'Lost' (item 1 of transactions): not restored, "
          "as its account is missing");
  // Everything else in the file is stored, and what was stored stays.
  db_->with_connection([&](database::Connection& c) {
    // The import threw, yet the new account is there: a failure report does not undo the records
    // that could be stored.
    EXPECT_EQ(repo::get_account(c, fresh.id).name, "Fresh");
    EXPECT_EQ(repo::get_account(c, kept.id).row_version, 1);
  });
  EXPECT_EQ(count("transactions"), 0u);
}

TEST_F(BackupFiles, AnAccountOfAnOlderDocumentKeepsItsOpeningBalance) {
  BackupData d = backup::create_backup(*db_);
  auto older = models::Account::create("Older", models::AccountType::Checking);
  older.balance = *models::Decimal::parse("75.00");
  Json older_json = models::encode_sorted(older);
  older_json.erase("starting_balance");
  auto current = models::Account::create("Current", models::AccountType::Checking);
  current.balance = *models::Decimal::parse("40.00");  // derived: not an opening balance
  // The older record has no starting_balance member, so its balance of 75.00 is taken as the
  // opening one. The current record carries a starting_balance of 0, which wins over its balance
  // of 40.00.
  d.accounts = {older_json, models::encode_sorted(current)};
  EXPECT_EQ(restore_error(d), "");
  db_->with_connection([&](database::Connection& c) {
    EXPECT_EQ(repo::get_account(c, older.id).starting_balance.to_string(), "75.00");
    EXPECT_EQ(repo::get_account(c, current.id).starting_balance.to_string(), "0");
  });
}

TEST_F(BackupFiles, FilesThatCannotBeReadAreFileAccessFailures) {
  // The byte 0xFF cannot occur in UTF-8, so this fails before the JSON is looked at.
  write_text(file_, "{\"metadata\": \"\xff\"}");
  fs::create_directories(folder_ / "a-folder");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {file_, "IO error: stream did not contain valid UTF-8"},
      {folder_ / "missing.json", "IO error: No such file or directory (os error 2)"},
      {folder_ / "a-folder", "IO error: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    try {
      backup::get_backup_info(c.path);
      ADD_FAILURE() << c.path;
    } catch (const BackupError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // Eleven bytes against a cap of ten is the smallest file that must be refused.
  write_text(file_, std::string(11, ' '));
  try {
    backup::read_backup_text(file_, 10);
    ADD_FAILURE() << "read past the cap";
  } catch (const BackupError& e) {
    EXPECT_STREQ(e.what(), "IO error: backup file is larger than 10 bytes and is not read");
  }
}

}  // namespace
}  // namespace vk::services::testing

namespace vk::services::testing {
namespace {

TEST_F(BackupFiles, AnExportKilledPartWayLeavesNothingAfterTheNextOne) {
  const BackupData d = backup::create_backup(*db_);
  const std::string text = format_backup_document(d);
  // A child process writes the backup as an export does and is killed
  // halfway through, holding its temporary file's lock.
  int ends[2];
  // The pipe lets the child tell the parent when half the text is written, so the kill does not
  // depend on timing.
  ASSERT_EQ(::pipe(ends), 0);
  const base::Fd ready_read(ends[0]), ready_write(ends[1]);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The byte is sent last, after the lock and the half text, so the parent acts on a file in
    // just that state. Should the child get past this call, _exit ends it without running the
    // test's destructors on what it shares with the parent.
    base::write_file_atomically(file_, [&](int fd) {
      ::flock(fd, LOCK_EX);
      (void)base::write_all(fd, std::string_view(text).substr(0, text.size() / 2));
      (void)base::write_all(ready_write.get(), "x");
      ::pause();  // killed here
      return 0;
    });
    ::_exit(0);
  }
  char byte = 0;
  // Blocks until the child has signalled. SIGKILL cannot be caught, so the child cleans nothing
  // up, and waiting for it ensures that its lock is gone before the folder is examined.
  ASSERT_EQ(::read(ready_read.get(), &byte, 1), 1);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  auto hidden = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_.path()))
      if (e.path().filename().string().starts_with(".")) names.push_back(e.path().filename());
    return names;
  };
  // One temporary file is left and the real name does not exist yet, since an atomic write puts
  // the file there only once it is complete.
  ASSERT_EQ(hidden().size(), 1u);
  EXPECT_FALSE(fs::exists(file_));

  // What is not a left export stays: another program's file of the same
  // form, and one a live writer still holds.
  write_text(folder_ / ".notes.txt.tmp-abcdef", "not a backup");
  write_text(folder_ / ".live.json.tmp-ghijkl", text);
  // The lock belongs to this open file and lasts while live is in scope. A second opening of the
  // file, even in this process, finds it held.
  base::Fd live = base::open_for_reading(folder_ / ".live.json.tmp-ghijkl");
  ASSERT_EQ(::flock(live.get(), LOCK_EX), 0);

  backup::export_backup_to_file(*db_, file_);
  // The first 20 characters end before the version line. Comparing further would reach created_at,
  // which differs between the two backups.
  EXPECT_EQ(read_text(file_).substr(0, 20), text.substr(0, 20));
  std::vector<std::string> left = hidden();
  // A directory is listed in no set order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".live.json.tmp-ghijkl", ".notes.txt.tmp-abcdef"}));
}

TEST(BackupDocument, ReadingRefusesNestingPastTheLimit) {
  std::string text = format_backup_document(small_document());
  // The depth is far past the limit, so a reader that recursed without counting levels could
  // exhaust the stack. What is expected is an ordinary Serialization error.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  text.replace(text.find("\"goals\": []"), std::string("\"goals\": []").size(),
               "\"goals\": [" + deep + "]");
  try {
    parse_backup_document(text);
    ADD_FAILURE() << "read a document nested 100,000 levels deep";
  } catch (const BackupError& e) {
    EXPECT_EQ(e.kind(), BackupError::Kind::Serialization);
    EXPECT_STREQ(e.what(), "Serialization error: the JSON nests deeper than 128 levels");
  }
}

}  // namespace
}  // namespace vk::services::testing
