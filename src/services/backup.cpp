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

// One read under its own hold of the connection lock.
template <class Read>
auto read_records(database::Database& db, Read&& read) {
  try {
    return db.with_connection(std::forward<Read>(read));
  } catch (const database::DatabaseError& e) {
    throw BackupError::database(e.what());
  }
}

// The budget's records as the store gives them, in the document's order.
struct BudgetRecords {
  std::vector<models::Account> accounts;
  std::vector<models::Transaction> transactions;
  std::vector<models::Category> categories;
  std::vector<models::Budget> budgets;
  std::vector<models::RecurringTransaction> recurring;
  std::vector<models::SavingsGoal> goals;
  std::vector<models::CategoryRule> category_rules;
};

BudgetRecords read_budget(database::Database& db) {
  BudgetRecords b;
  b.accounts = read_records(db, every_account);
  b.transactions = read_records(
      db, [](Connection& c) { return repo::get_transactions(c, models::TransactionFilter{}); });
  b.categories = read_records(db, [](Connection& c) { return repo::get_every_category(c); });
  b.budgets = read_records(db, [](Connection& c) { return repo::get_all_budgets(c); });
  b.recurring = read_records(db, [](Connection& c) { return repo::get_every_recurring(c); });
  b.goals = read_records(db, [](Connection& c) { return repo::get_all_goals(c); });
  b.category_rules = read_records(db, [](Connection& c) { return repo::get_category_rules(c); });
  return b;
}

// Made after the reads.
BackupMetadata metadata_of(const BudgetRecords& b) {
  BackupMetadata m;
  m.version = kBackupVersion;
  m.created_at = models::Timestamp::now().to_stored_string();
  m.app_version = kBackupAppVersion;
  m.account_count = b.accounts.size();
  m.transaction_count = b.transactions.size();
  m.category_count = b.categories.size();
  return m;
}

// Calls f(list, records) for each list of the budget in the written order.
template <class F>
void each_list(BudgetRecords& b, F&& f) {
  f(BackupList::Accounts, b.accounts);
  f(BackupList::Transactions, b.transactions);
  f(BackupList::Categories, b.categories);
  f(BackupList::Budgets, b.budgets);
  f(BackupList::Recurring, b.recurring);
  f(BackupList::Goals, b.goals);
  f(BackupList::CategoryRules, b.category_rules);
}

}  // namespace

BackupData create_backup(database::Database& db) {
  BudgetRecords budget = read_budget(db);
  BackupData data;
  data.metadata = metadata_of(budget);
  each_list(budget, [&](BackupList list, const auto& records) {
    auto& out = list_of(data, list);
    out.reserve(records.size());
    for (const auto& r : records) out.push_back(models::encode_sorted(r));
  });
  return data;
}

// The text is made from the records one at a time, each list's records
// freed once written, so an export holds the text and the records as the
// store gave them, never a JSON value for each.
BackupMetadata export_backup_to_file(database::Database& db, const std::filesystem::path& path,
                                     uint64_t max_bytes) {
  BudgetRecords budget = read_budget(db);
  const BackupMetadata metadata = metadata_of(budget);
  std::string body;
  each_list(budget, [&](BackupList list, auto& records) {
    append_backup_list(body, list, records.size(),
                       [&records](size_t i) { return models::encode_sorted(records[i]); });
    records = {};
  });
  const std::string head = format_backup_head(metadata);
  if (head.size() + body.size() + kBackupTail.size() > max_bytes)
    throw BackupError::too_large_to_restore(max_bytes);
  write_backup_text(path, {head, body, kBackupTail});
  return metadata;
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
