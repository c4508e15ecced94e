// A backup file read as it arrives: the same refusals and the same elements
// as the document read whole, a file changed between its two readings,
// and an export that writes only what a restore reads.
#include "services/backup_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "database/db_support.h"
#include "database/repository/accounts_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/transaction.h"
#include "services/backup.h"
#include "services/backup_file.h"
#include "services/backup_support.h"

namespace vk::services::testing {
namespace {

namespace repo = database::repository;
using backup::BackupReader;
using models::Json;

// The text of a small document with `member` in place of its empty goals.
std::string document_with(const std::string& goals) {
  BackupData d;
  d.metadata = {"1.0", "2024-03-05T14:07:09+00:00", "1.1.0", 1, 0, 0};
  d.accounts.push_back(Json{{"name", "Café"}, {"balance", "1.50"}});
  std::string text = format_backup_document(d);
  const std::string empty = "\"goals\": []";
  text.replace(text.find(empty), empty.size(), "\"goals\": " + goals);
  return text;
}

std::string whole_answer(const std::string& text) {
  try {
    parse_backup_document(text);
    return "read";
  } catch (const BackupError& e) {
    return e.what();
  }
}

std::string file_answer(const fs::path& file, const std::string& text) {
  write_text(file, text);
  try {
    BackupReader reader(file, BackupReader::Keep::Elements);
    return "read";
  } catch (const BackupError& e) {
    return e.what();
  }
}

TEST(BackupReader, RefusesAndReadsAsTheWholeDocumentReaderDoes) {
  TempFolder folder;
  const fs::path file = folder.path() / "backup.json";
  const std::string good = document_with("[]");
  struct Case {
    const char* what;
    std::string text;
    const char* answer;  // nullptr: as the whole-document reader answers
  } cases[] = {
      {"a document", good, "read"},
      {"a byte order mark", "\xEF\xBB\xBF" + good, "read"},
      {"escapes, numbers and literals in an element",
       document_with(R"([{"a\u00e9\ud83d\ude00": "\"\\\/\b\f\n\r\t", "n": -0.5e-3,
                        "big": 123456789012345678901234567890, "t": true, "f": false, "z": null}])"),
       "read"},
      {"a member named twice through an escape", document_with(R"([{"id": 1, "\u0069d": 2}])"),
       nullptr},
      {"a number past a double", document_with("[1e400]"), nullptr},
      {"a lone surrogate", document_with(R"(["\udc00"])"), nullptr},
      {"a control character in a string", document_with("[\"a\x01\"]"), nullptr},
      {"an overlong sequence", document_with("[\"\xC0\xAF\"]"), nullptr},
      {"a trailing comma", document_with("[1,]"), nullptr},
      {"a leading zero", document_with("[01]"), nullptr},
      {"more after the document", good + " x", nullptr},
      {"a cut document", good.substr(0, good.size() / 2), nullptr},
      {"an empty file", "", nullptr},
      {"nesting past the limit",
       document_with("[" + std::string(200, '[') + std::string(200, ']') + "]"), nullptr},
      {"nesting at the limit", document_with(std::string(126, '[') + std::string(126, ']')),
       "read"},
      {"no goals", R"({"metadata": {}, "accounts": []})", nullptr},
      {"a list that is no list", document_with("{}"), nullptr},
      {"metadata missing a member", R"({"metadata": {"version": "1.0"}})", nullptr},
      {"a top level that is no object", "[]", nullptr},
      // Text that is not UTF-8 is refused for that, wherever it lies.
      {"a syntax fault before bytes that are not UTF-8", good.substr(0, 20) + "\xFF", nullptr},
  };
  for (const auto& c : cases) {
    const bool utf8 = base::is_valid_utf8(c.text);
    const std::string expected = c.answer != nullptr ? c.answer
                                 : utf8              ? whole_answer(c.text)
                                        : "IO error: stream did not contain valid UTF-8";
    if (c.answer != nullptr) {
      EXPECT_EQ(whole_answer(c.text), c.answer) << c.what;
    }
    EXPECT_EQ(file_answer(file, c.text), expected) << c.what;
  }

  // The elements are the whole reader's, one by one.
  const std::string text =
      document_with(R"([{"b": 123456789.123456789, "a": [0.25, "x"]}, 7, "seven", null])");
  write_text(file, text);
  BackupReader reader(file, BackupReader::Keep::Elements);
  const BackupData whole = parse_backup_document(text);
  EXPECT_EQ(reader.metadata(), whole.metadata);
  ASSERT_EQ(reader.size(BackupList::Goals), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(reader.element(BackupList::Goals, i), whole.goals[i]);
  EXPECT_EQ(reader.element(BackupList::Accounts, 0), whole.accounts[0]);
}

class BackupFileRoads : public ::testing::Test {
 protected:
  BackupFileRoads() {
    fs::create_directories(folder_ / "source");
    fs::create_directories(folder_ / "target");
    source_ = std::make_unique<database::Database>(folder_ / "source/vornkettle.db");
    target_ = std::make_unique<database::Database>(folder_ / "target/vornkettle.db");
    source_->with_connection([&](database::Connection& c) {
      const auto a = models::Account::create("Checking", models::AccountType::Checking);
      repo::create_account(c, a);
      for (int i = 0; i < 3; ++i)
        repo::create_transaction(
            c, models::Transaction::create(a.id, models::TransactionType::Income,
                                           *models::Decimal::parse("1"),
                                           *models::Date::parse("2024-01-01"), "pay"));
    });
  }
  int64_t stored(const std::string& table) { return stored_rows(*target_, table).size(); }

  TempFolder folder_;
  std::unique_ptr<database::Database> source_;
  std::unique_ptr<database::Database> target_;
  fs::path file_ = folder_ / "backup.json";
};

TEST_F(BackupFileRoads, AFileChangedBetweenItsReadingsRestoresNothing) {
  backup::export_backup_to_file(*source_, file_);
  const std::string text = read_text(file_);
  BackupReader reader(file_, BackupReader::Keep::Elements);
  // A transaction no longer reads after the first reading; the lists
  // before it in the restore's order (categories, accounts) still do.
  std::string changed = text;
  changed.replace(changed.find("\"pay\""), 5, "\"p\"y\"");
  write_text(file_, changed);
  try {
    target_->with_connection([&](database::Connection& c) { backup::restore_backup(c, reader); });
    ADD_FAILURE() << "restored a file that changed";
  } catch (const BackupError& e) {
    EXPECT_STREQ(e.what(), "IO error: the backup file was changed while it was read");
  }
  // Its account, stored before the fault was met, is not kept.
  EXPECT_EQ(stored("accounts"), 0);
  EXPECT_EQ(stored("transactions"), 0);
}

TEST_F(BackupFileRoads, AnExportRefusesOnlyWhatARestoreWouldRefuse) {
  // Every export below is stamped at one instant: a stamp is written with as
  // many digits of its fraction of a second as it needs, so exports a moment
  // apart can differ in size by a few bytes.
  database::testing::FixedClock clock("2026-03-14T09:26:53.589793+00:00");
  const uint64_t size = [&] {
    backup::export_backup_to_file(*source_, file_);
    return fs::file_size(file_);
  }();
  fs::remove(file_);

  // One byte past the cap: nothing is written, and a restore with that cap
  // refuses the same document.
  try {
    backup::export_backup_to_file(*source_, file_, size - 1);
    ADD_FAILURE() << "wrote a backup larger than a restore reads";
  } catch (const BackupError& e) {
    EXPECT_EQ(e.kind(), BackupError::Kind::Io);
    EXPECT_EQ(std::string(e.what()), "IO error: the backup would be larger than " +
                                         std::to_string(size - 1) +
                                         " bytes, more than a restore reads; nothing was written");
  }
  EXPECT_FALSE(fs::exists(file_));

  // At the cap it is written, shown and restored whole.
  backup::export_backup_to_file(*source_, file_, size);
  EXPECT_EQ(fs::file_size(file_), size);
  EXPECT_EQ(backup::get_backup_info(file_, size).transaction_count, 3u);
  EXPECT_EQ(backup::import_backup_from_file(*target_, file_, size).changes,
            std::vector<std::string>{});
  EXPECT_EQ(stored("transactions"), 3);
  for (auto read : {+[](const fs::path&f, uint64_t cap) { backup::get_backup_info(f, cap); },
                    +[](const fs::path&f, uint64_t cap) {
                      database::Database other(f.parent_path() / "other.db");
                      backup::import_backup_from_file(other, f, cap);
                    }}) {
    try {
      read(file_, size - 1);
      ADD_FAILURE() << "read a file past the cap";
    } catch (const BackupError& e) {
      EXPECT_EQ(std::string(e.what()), "IO error: backup file is larger than " +
                                           std::to_string(size - 1) + " bytes and is not read");
    }
  }
}

}  // namespace
}  // namespace vk::services::testing
