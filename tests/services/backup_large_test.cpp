// A budget of 400,000 transactions (the benchmarks' generated budget at that
// size: transfers, splits, recurring occurrences, categories, rules) backed
// up, restored whole into an empty budget, and backed up again to the same
// records. Its file is larger than the 256 MiB that files were once capped
// at. It takes a minute or so, so it runs as an entry of its own
// (services_large_backup, labelled slow) in the normal tree only.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "budget_generator.h"
#include "services/backup.h"
#include "services/backup_reader.h"
#include "services/backup_support.h"

namespace vk::services::testing {
namespace {

using backup::BackupReader;
using models::Json;

constexpr size_t kTransactions = 400'000;

// A record as the two backups must agree on it: what the file does not
// carry left out (every restored row starts at version 1; a new budget
// seeds its built-in categories with its own times).
size_t record_digest(Json record) {
  record.erase("row_version");
  if (record.value("is_system", false)) {
    record.erase("created_at");
    record.erase("updated_at");
  }
  return std::hash<std::string>{}(record.dump());
}

TEST(LargeBackup, FourHundredThousandTransactionsRestoreWholeAndBackUpToTheSameRecords) {
  TempFolder folder;
  fs::create_directories(folder.path() / "source");
  fs::create_directories(folder.path() / "target");
  const fs::path first_file = folder.path() / "first.json";
  const fs::path second_file = folder.path() / "second.json";
  bench::generate_budget(folder.path() / "source/vornkettle.db", kTransactions);

  BackupMetadata first;
  {
    database::Database source(folder.path() / "source/vornkettle.db");
    first = backup::export_backup_to_file(source, first_file);
  }
  EXPECT_EQ(first.transaction_count, kTransactions);
  EXPECT_GT(fs::file_size(first_file), uint64_t(256) << 20);
  EXPECT_EQ(backup::get_backup_info(first_file), first);

  BackupMetadata second;
  {
    database::Database target(folder.path() / "target/vornkettle.db");
    const RestoreReport restored = backup::import_backup_from_file(target, first_file);
    EXPECT_EQ(restored, RestoreReport(first, {}));
    second = backup::export_backup_to_file(target, second_file);
  }
  EXPECT_EQ(second.transaction_count, first.transaction_count);
  EXPECT_EQ(second.account_count, first.account_count);
  EXPECT_EQ(second.category_count, first.category_count);

  // Record by record, by id: rows alike in what a backup sorts by may come
  // in another order.
  BackupReader a(first_file, BackupReader::Keep::Elements);
  BackupReader b(second_file, BackupReader::Keep::Elements);
  for (size_t l = 0; l < kBackupListKeys.size(); ++l) {
    const auto list = static_cast<BackupList>(l);
    ASSERT_EQ(b.size(list), a.size(list)) << kBackupListKeys[l];
    std::unordered_map<std::string, size_t> digests;
    digests.reserve(a.size(list));
    for (size_t i = 0; i < a.size(list); ++i) {
      const Json& record = a.element(list, i);
      digests.emplace(record.at("id").get<std::string>(), record_digest(record));
    }
    size_t differing = 0;
    for (size_t i = 0; i < b.size(list); ++i) {
      const Json& record = b.element(list, i);
      auto it = digests.find(record.at("id").get<std::string>());
      if (it == digests.end() || it->second != record_digest(record)) ++differing;
    }
    EXPECT_EQ(differing, 0u) << kBackupListKeys[l];
  }
}

}  // namespace
}  // namespace vk::services::testing
