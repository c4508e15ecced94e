#include "services/backup.h"

#include <string_view>
#include <utility>
#include <vector>

#include "database/repository/accounts_store.h"
#include "database/repository/budgets_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/goals_store.h"
#include "database/repository/recurring_store.h"
#include "database/repository/transaction_listing.h"
#include "services/backup_file.h"
#include "services/backup_reader.h"
#include "services/user_folders.h"

namespace vk::services::backup {

namespace repo = database::repository;
using database::Connection;

namespace {

// A backup must be possible whatever the balances are: an account whose
// balance cannot be formed (money amounts cannot hold it) is written with
// its starting balance as its balance. A restore stores the starting
// balance only, so nothing of the budget is lost that way.
//
// The store's listings leave deactivated records out; a backup keeps them.
std::vector<models::Account> every_account(Connection& c) {
  auto accounts = repo::get_every_account(c);
  const auto movements = repo::compute_account_movements_where_possible(c);
  for (auto& a : accounts) {
    auto it = movements.find(a.id);
    if (it == movements.end() || !it->second) continue;
    try {
      a.balance = a.starting_balance + *it->second;
    } catch (const models::DecimalError&) {
    }
  }
  return accounts;
}

// One read under its own hold of the connection lock, each record turned
// into a sorted JSON value.
template <class Read>
std::vector<models::Json> read_list(database::Database& db, Read&& read) {
  auto records = [&] {
    try {
      return db.with_connection(std::forward<Read>(read));
    } catch (const database::DatabaseError& e) {
      throw BackupError::database(e.what());
    }
  }();
  std::vector<models::Json> out;
  out.reserve(records.size());
  for (const auto& r : records) out.push_back(models::encode_sorted(r));
  return out;
}

}  // namespace

BackupData create_backup(database::Database& db) {
  BackupData data;
  data.accounts = read_list(db, every_account);
  data.transactions = read_list(
      db, [](Connection& c) { return repo::get_transactions(c, models::TransactionFilter{}); });
  data.categories = read_list(db, [](Connection& c) { return repo::get_every_category(c); });
  data.budgets = read_list(db, [](Connection& c) { return repo::get_all_budgets(c); });
  data.recurring = read_list(db, [](Connection& c) { return repo::get_every_recurring(c); });
  data.goals = read_list(db, [](Connection& c) { return repo::get_all_goals(c); });
  data.category_rules = read_list(db, [](Connection& c) { return repo::get_category_rules(c); });

  data.metadata.version = kBackupVersion;
  data.metadata.created_at = models::Timestamp::now().to_stored_string();
  data.metadata.app_version = kBackupAppVersion;
  data.metadata.account_count = data.accounts.size();
  data.metadata.transaction_count = data.transactions.size();
  data.metadata.category_count = data.categories.size();
  return data;
}

BackupMetadata export_backup_to_file(database::Database& db, const std::filesystem::path& path,
                                     uint64_t max_bytes) {
  const BackupData data = create_backup(db);
  const std::string text = format_backup_document(data);
  if (text.size() > max_bytes) throw BackupError::too_large_to_restore(max_bytes);
  write_backup_text(path, text);
  return data.metadata;
}

BackupMetadata get_backup_info(const std::filesystem::path& path, uint64_t max_bytes) {
  return BackupReader(path, BackupReader::Keep::Metadata, max_bytes).metadata();
}

std::filesystem::path get_default_backup_path(const base::Environment& env) {
  std::filesystem::path folder = documents_directory(env).value_or(std::filesystem::path("."));
  return folder / backup_file_name(models::Timestamp::now());
}

RestoreReport import_backup_from_file(database::Database& db, const std::filesystem::path& path,
                                      uint64_t max_bytes) {
  BackupReader file(path, BackupReader::Keep::Elements, max_bytes);
  const BackupMetadata& metadata = file.metadata();
  if (metadata.version != kBackupVersion)
    throw BackupError::version_mismatch(kBackupVersion, metadata.version);
  try {
    return RestoreReport(
        metadata, db.with_connection([&](Connection& c) { return restore_backup(c, file); }));
  } catch (const database::DatabaseError& e) {
    throw BackupError::database(e.what());
  }
}

}  // namespace vk::services::backup
