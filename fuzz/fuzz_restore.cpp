// A backup restored into a new budget held in memory: the document read as
// the file road reads it (through once, then each element again as the
// restore asks for it), then the restore that writes every list to the
// store. Refusals are BackupError (the document) and
// DatabaseError (the restore's collected messages, or a list rolled back);
// anything else escaping is a fault.
//
// What a restore stored must be whole: the budget is backed up at once
// (every read a backup makes must succeed), that backup is restored into
// another new budget without a single message, and backing that one up
// gives the same document.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "database/database.h"
#include "database/migrations.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "models/category.h"
#include "scratch_file.h"
#include "services/backup.h"
#include "services/backup_reader.h"
#include "services/importer/text.h"
#include "statement_rows.h"

namespace {

namespace db = vk::database;
namespace sv = vk::services;

// A new budget's store as SQLite writes it out: the schema and the
// built-in categories, made once in memory.
std::string new_budget_image() {
  db::Connection c = db::Connection::open(":memory:");
  c.execute_batch("PRAGMA foreign_keys = ON;");
  db::migrations::run_all(c);
  for (const auto& category : vk::models::builtin_categories())
    db::repository::create_category_if_missing(c, category);
  sqlite3_int64 size = 0;
  unsigned char* bytes = sqlite3_serialize(c.raw(), "main", &size, 0);
  if (bytes == nullptr) vk::fuzz::fault("cannot serialise the new budget");
  std::string image(reinterpret_cast<char*>(bytes), static_cast<size_t>(size));
  sqlite3_free(bytes);
  return image;
}

// The program's handle on a budget, its store replaced by a new budget in
// memory before each use (so no input sees another's rows).
class Budget {
 public:
  Budget() : image_(new_budget_image()), db_(vk::fuzz::scratch().path() / "vornkettle.db") {}

  db::Database& fresh() {
    db_.with_connection([&](db::Connection& c) {
      auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image_.size()));
      std::memcpy(copy, image_.data(), image_.size());
      if (sqlite3_deserialize(c.raw(), "main", copy, image_.size(), image_.size(),
                              SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) !=
          SQLITE_OK)
        vk::fuzz::fault("cannot load the new budget");
      // Balances kept from the last input's store would be read as this one's.
      c.memo(db::repository::kAllBalancesMemo).reset();
    });
    return db_;
  }

 private:
  std::string image_;
  db::Database db_;
};

// The document's text with its creation time left out, which differs
// between two backups made one after the other, and each list in one
// order: rows alike in what a backup sorts by come in the order they were
// stored, which a restore does not keep.
std::string comparable(sv::BackupData doc) {
  doc.metadata.created_at = {};
  std::string out =
      sv::format_backup_document(sv::BackupData{doc.metadata, {}, {}, {}, {}, {}, {}, {}});
  for (const auto* list : {&doc.accounts, &doc.transactions, &doc.categories, &doc.budgets,
                           &doc.recurring, &doc.goals, &doc.category_rules}) {
    std::vector<std::string> rows;
    rows.reserve(list->size());
    for (const auto& row : *list) rows.push_back(row.dump());
    std::sort(rows.begin(), rows.end());
    out += "\n--\n";
    for (const auto& row : rows) out += row + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Budget budget;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!sv::importer::text::is_utf8(text)) return 0;
  std::optional<sv::backup::BackupReader> file;
  try {
    file.emplace(std::string(text), sv::backup::BackupReader::Keep::Elements);
  } catch (const sv::BackupError&) {
    return 0;
  }

  db::Database& first = budget.fresh();
  try {
    first.with_connection([&](db::Connection& c) { sv::backup::restore_backup(c, *file); });
  } catch (const db::DatabaseError&) {
    // Messages collected, or the restore rolled back: what was stored stays.
  }
  const sv::BackupData kept = sv::backup::create_backup(first);

  db::Database& second = budget.fresh();
  try {
    second.with_connection([&](db::Connection& c) { sv::backup::restore_backup(c, kept); });
  } catch (const db::DatabaseError& e) {
    std::fprintf(stderr, "fuzz fault: %s\n", e.what());
    vk::fuzz::fault("a backup of a restored budget does not restore cleanly");
  }
  if (comparable(sv::backup::create_backup(second)) != comparable(kept))
    vk::fuzz::fault("a restored budget's backup restores to another budget");
  return 0;
}
