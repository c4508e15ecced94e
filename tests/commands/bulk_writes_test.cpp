// Import, restore and automatic categorisation through the store's bulk
// path against the same commands row by row: the same rows, the same
// indexes; a row refused part way through an import leaves everything as
// it was; a small import keeps its indexes.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>
#include <vector>

#include "commands/import_backup_support.h"
#include "database/database.h"
#include "database/repository/bulk_write.h"
#include "models/record_id.h"
#include "models/timestamp.h"

namespace vk::commands::testing {
namespace {

using database::Connection;
using database::repository::BulkRule;
using database::repository::set_bulk_rule;

constexpr BulkRule kAlwaysBulk{0.0, 0.0, 1};
constexpr BulkRule kNeverBulk{1e300, 1e300, std::numeric_limits<size_t>::max()};

// One rule, one seeded id source and one fixed clock for the scope, so two
// runs of the same steps draw the same ids and times.
struct RuleRun {
  explicit RuleRun(BulkRule rule) {
    set_bulk_rule(rule);
    models::set_random_source(
        [random = std::make_shared<std::mt19937_64>(42)](uint8_t* out, size_t n) {
          for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((*random)());
        });
    const auto now = *models::Timestamp::parse_stored("2024-06-30T12:00:00+00:00");
    models::Timestamp::set_clock([now] { return now; });
  }
  ~RuleRun() {
    set_bulk_rule({});
    models::set_random_source({});
    models::Timestamp::set_clock({});
  }
};

std::vector<std::string> column(Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  database::Statement st = c.prepare(sql);
  while (st.step()) {
    const auto* t = sqlite3_column_text(st.raw(), 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  return out;
}

// What the budget's transactions look like: every row with every column in
// rowid order, the schema by name, and SQLite's own check of the file.
struct Dump {
  std::vector<std::string> rows, schema;
  std::string integrity;
  bool operator==(const Dump&) const = default;
};

Dump dump(HomeApp& app) {
  return app.state().database()->with_connection([](Connection& c) {
    return Dump{column(c,
                       "SELECT rowid || quote(id) || quote(account_id) || "
                       "quote(transaction_type) || quote(amount) || quote(date) || "
                       "quote(description) || quote(category_id) || quote(payee) || "
                       "quote(notes) || quote(status) || quote(is_split) || "
                       "quote(parent_transaction_id) || quote(recurring_id) || "
                       "quote(transfer_account_id) || quote(imported_id) || quote(created_at) "
                       "|| quote(updated_at) || quote(transfer_pair_id) || quote(row_version) "
                       "FROM transactions ORDER BY rowid"),
                column(c,
                       "SELECT type || '|' || name || '|' || IFNULL(sql, '') FROM sqlite_master "
                       "ORDER BY name"),
                column(c, "PRAGMA integrity_check").at(0)};
  });
}

// Where the indexes stand in the file: changes when they are made again.
std::vector<std::string> schema_in_file(HomeApp& app) {
  return app.state().database()->with_connection([](Connection& c) {
    return column(c,
                  "SELECT rowid || '|' || name || '|' || rootpage FROM sqlite_master "
                  "ORDER BY rowid");
  });
}

void sql(HomeApp& app, const std::string& script) {
  app.state().database()->with_connection([&](Connection& c) { c.execute_batch(script); });
}

// A statement of n rows; row `poison` (if any) has the description POISON.
std::string statement(int n, int first = 0, int poison = -1) {
  const char* merchants[] = {"STARBUCKS STORE", "SHELL OIL", "NETFLIX.COM", "CORNER SHOP"};
  std::string s = "Date,Description,Amount\n";
  for (int i = first; i < first + n; ++i)
    s += "0" + std::to_string(1 + i % 9) + "/" + std::to_string(10 + i % 18) + "/2024," +
         (i == poison ? std::string("POISON")
                      : merchants[i % 4] + std::string(" ") + std::to_string(i)) +
         "," + (i % 5 ? "-" : "") + std::to_string(i % 90) + ".25\n";
  return s;
}

// A budget holding an account with 200 imported rows; returns the account.
std::string budget_with_rows(HomeApp& app, const fs::path& home) {
  const std::string account = app.open_with_account();
  const fs::path file = write_file(home / "first.csv", statement(200));
  app.ok("import_transactions",
         Json{{"path", file.string()}, {"accountId", account}, {"mapping", Json::object()}});
  return account;
}

TEST(BulkWritesThroughCommands, ImportLeavesWhatRowByRowLeaves) {
  auto run = [](BulkRule rule) {
    const RuleRun scope(rule);
    Folder home;
    HomeApp app(home.path());
    const std::string account = budget_with_rows(app, home.path());
    const auto before = schema_in_file(app);
    // 300 rows, the first 100 already stored: 200 new rows, a share of the
    // table large enough for the bulk path.
    const fs::path file = write_file(home.path() / "second.csv", statement(300, 100));
    const Json reply =
        app.ok("import_transactions",
               Json{{"path", file.string()}, {"accountId", account}, {"mapping", Json::object()}});
    EXPECT_EQ(reply["skipped_duplicates"], 100);
    EXPECT_EQ(reply["imported"].size(), 200u);
    return std::pair(dump(app), schema_in_file(app) != before);
  };
  const auto [bulk, bulk_rebuilt] = run(kAlwaysBulk);
  const auto [single, single_rebuilt] = run(kNeverBulk);
  EXPECT_TRUE(bulk_rebuilt);
  EXPECT_FALSE(single_rebuilt);
  EXPECT_EQ(bulk.rows.size(), 400u);
  EXPECT_EQ(bulk.integrity, "ok");
  EXPECT_EQ(bulk, single);
}

TEST(BulkWritesThroughCommands, ARowRefusedPartWayThroughAnImportLeavesEverythingAsItWas) {
  const RuleRun scope(kAlwaysBulk);
  Folder home;
  HomeApp app(home.path());
  const std::string account = budget_with_rows(app, home.path());
  sql(app,
      "CREATE TRIGGER refuse_poison BEFORE INSERT ON transactions "
      "WHEN NEW.description = 'POISON' BEGIN SELECT RAISE(ABORT, 'poisoned row'); END;");
  const Dump before = dump(app);
  const auto file_before = schema_in_file(app);

  const fs::path file = write_file(home.path() / "poison.csv", statement(300, 1000, 1250));
  EXPECT_EQ(
      app.err("import_transactions",
              Json{{"path", file.string()}, {"accountId", account}, {"mapping", Json::object()}}),
      "SQLite error: poisoned row");
  EXPECT_EQ(dump(app), before);
  EXPECT_EQ(schema_in_file(app), file_before);
}

TEST(BulkWritesThroughCommands, ASmallImportKeepsItsIndexes) {
  Folder home;
  HomeApp app(home.path());
  const std::string account = budget_with_rows(app, home.path());
  const auto before = schema_in_file(app);
  // The shipped rule: 5,000 rows into a table of 200 are many times the
  // table, but stay row by row.
  const fs::path file = write_file(home.path() / "small.csv", statement(5000, 1000));
  EXPECT_EQ(app.ok("import_transactions", Json{{"path", file.string()},
                                               {"accountId", account},
                                               {"mapping", Json::object()}})["imported"]
                .size(),
            5000u);
  EXPECT_EQ(schema_in_file(app), before);
  EXPECT_EQ(dump(app).integrity, "ok");
}

TEST(BulkWritesThroughCommands, RestoreLeavesWhatRowByRowLeaves) {
  Folder source_home;
  fs::path backup;
  {
    const RuleRun scope(kNeverBulk);
    HomeApp source(source_home.path());
    budget_with_rows(source, source_home.path());
    backup = source_home.path() / "backup.json";
    source.ok("export_backup", Json{{"path", backup.string()}});
  }
  auto run = [&](BulkRule rule) {
    const RuleRun scope(rule);
    Folder home;
    HomeApp app(home.path());
    app.ok("init_app");
    // One row the store refuses: a restore reports it and goes on.
    sql(app,
        "CREATE TRIGGER refuse_one BEFORE INSERT ON transactions "
        "WHEN NEW.description = 'SHELL OIL 77' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto before = schema_in_file(app);
    const fs::path copy = write_file(home.path() / "backup.json", read_file(backup));
    // The refused row is reported; every other row is stored.
    EXPECT_EQ(app.err("import_backup", Json{{"path", copy.string()}}),
              "Database error: Invalid data: Backup imported with 1 errors: "
              "Transaction 'SHELL OIL 77' (item 84 of transactions): SQLite error: refused");
    return std::pair(dump(app), schema_in_file(app) != before);
  };
  const auto [bulk, bulk_rebuilt] = run(kAlwaysBulk);
  const auto [single, single_rebuilt] = run(kNeverBulk);
  EXPECT_TRUE(bulk_rebuilt);
  EXPECT_FALSE(single_rebuilt);
  EXPECT_EQ(bulk.rows.size(), 199u);
  EXPECT_EQ(bulk.integrity, "ok");
  EXPECT_EQ(bulk, single);
}

TEST(BulkWritesThroughCommands, AutoCategoriseLeavesWhatRowByRowLeaves) {
  auto run = [](BulkRule rule) {
    const RuleRun scope(rule);
    Folder home;
    HomeApp app(home.path());
    budget_with_rows(app, home.path());
    // One row the store refuses to change: skipped, not counted.
    sql(app,
        "CREATE TRIGGER refuse_one BEFORE UPDATE ON transactions "
        "WHEN OLD.description = 'NETFLIX.COM 2' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const auto before = schema_in_file(app);
    const Json reply = app.ok("auto_categorize_transactions");
    return std::tuple(dump(app), schema_in_file(app) != before, reply["total_categorized"]);
  };
  const auto [bulk, bulk_rebuilt, bulk_total] = run(kAlwaysBulk);
  const auto [single, single_rebuilt, single_total] = run(kNeverBulk);
  EXPECT_TRUE(bulk_rebuilt);
  EXPECT_FALSE(single_rebuilt);
  // Three of the four merchants are known to the built-in rules.
  EXPECT_EQ(bulk_total, 149);
  EXPECT_EQ(bulk_total, single_total);
  EXPECT_EQ(bulk.integrity, "ok");
  EXPECT_EQ(bulk, single);
}

}  // namespace
}  // namespace vk::commands::testing
