/*
 * Runs the schema migrations against real files in temporary folders and checks the resulting
 * columns, rows, constraints and error texts. Tests that need an older or damaged file prepare it
 * through a plain Connection, which does not migrate, and let that connection go before opening
 * the same path through Database, which does. The result is then queried inside with_connection,
 * or through a plain Connection again where the opening was meant to fail. Two helpers carry the
 * comparisons: one stops the migrations at a chosen version, the other turns a schema into text so
 * that two schemas can be checked with a single equality.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "database/database.h"
#include "database/migrations.h"
#include "db_support.h"

namespace vk::database {
namespace {

using testing::all_versions;
using testing::column;
using testing::columns_of;
using testing::scalar;
using testing::TempDir;
using testing::versions;

// Builds a database file at the given version with the program's first
// migrations, as an older release would have left it.
void build_at(const std::filesystem::path& path, int version) {
  Connection c = Connection::open(path);
  // The version doubles as the length of the prefix to run, which holds because the list starts at
  // version 1 and has no gaps: 7 takes entries 0 to 6. At 0 the prefix is empty. The version must
  // not exceed the length of the list.
  migrations::run_all(c, migrations::all().first(version));
}

// Everything about the schema that a migration decides, as one text.
std::string schema_of(Connection& c) {
  // Row contents are left out, so two files with different data but the same structure give the
  // same text. Tables are sorted by name, which keeps the order of their creation from mattering.
  std::string out;
  for (const auto& table :
       column(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    out += "table " + table + "\n";
    // Columns follow cid, their physical order, so a column in another position counts as a
    // difference. In SQLite, joining NULL to text gives NULL, so without COALESCE a column that
    // has no default would lose its whole line. The quotes around notnull are needed because it is
    // an SQLite keyword.
    for (const auto& col :
         column(c,
                "SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || "
                "COALESCE(dflt_value, '-') || ' ' || pk FROM pragma_table_info('" +
                    table + "') ORDER BY cid"))
      out += "  " + col + "\n";
    for (const auto& fk :
         column(c,
                "SELECT \"from\" || ' -> ' || \"table\" || '.' || \"to\" || ' ' || "
                "on_delete FROM pragma_foreign_key_list('" +
                    table + "') ORDER BY id"))
      out += "  fk " + fk + "\n";
  }
  // Indexes and triggers enter the text by type, name and table, not by their SQL. The indexes
  // SQLite makes itself for primary keys and UNIQUE columns are listed here too.
  for (const auto& sql : column(c,
                                "SELECT type || ' ' || name || ' ' || tbl_name FROM sqlite_master "
                                "WHERE type IN ('index', 'trigger') ORDER BY name"))
    out += sql + "\n";
  return out;
}

std::string fresh_schema() {
  // The folder is declared before the database, so the database is destroyed first, while its
  // folder is still there.
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  return db.with_connection([](Connection& c) { return schema_of(c); });
}

TEST(Migrations, TablesHaveTheirColumnsInTheirPhysicalOrder) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  // These three columns come last, in this order, in the tables that carry them. Tables written
  // below without with_version, such as import_history and user_grants, do not have them.
  const std::vector<std::string> version = {"row_version", "created_by", "updated_by"};
  auto with_version = [&](std::vector<std::string> cols) {
    cols.insert(cols.end(), version.begin(), version.end());
    return cols;
  };
  // SQLite puts a column added by ALTER TABLE ADD COLUMN at the end of the table, so the order in
  // which migrations add columns shows up in these lists.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"accounts",
       with_version({"id", "name", "account_type", "starting_balance", "currency", "institution",
                     "account_number_last4", "is_active", "created_at", "updated_at"})},
      {"categories", with_version({"id", "name", "category_type", "color", "icon", "parent_id",
                                   "is_system", "is_active", "created_at", "updated_at"})},
      {"transactions",
       with_version({"id", "account_id", "transaction_type", "amount", "date", "description",
                     "category_id", "payee", "notes", "status", "is_split", "parent_transaction_id",
                     "recurring_id", "transfer_account_id", "imported_id", "created_at",
                     "updated_at", "transfer_pair_id"})},
      {"recurring_transactions",
       with_version({"id", "account_id", "transaction_type", "amount", "description", "category_id",
                     "payee", "frequency", "start_date", "end_date", "next_occurrence",
                     "day_of_month", "day_of_week", "auto_post", "reminder_days", "is_active",
                     "created_at", "updated_at"})},
      {"budgets", with_version({"id", "name", "category_id", "amount", "period", "start_date",
                                "end_date", "rollover", "is_active", "created_at", "updated_at"})},
      {"savings_goals", with_version({"id", "name", "goal_type", "target_amount", "current_amount",
                                      "target_date", "account_id", "color", "icon", "notes",
                                      "status", "created_at", "updated_at"})},
      {"goal_contributions",
       with_version({"id", "goal_id", "amount", "date", "notes", "created_at"})},
      {"category_rules", with_version({"id", "category_id", "pattern", "field", "is_regex",
                                       "priority", "created_at", "is_user_created"})},
      {"import_history",
       {"id", "filename", "account_id", "imported_count", "duplicate_count", "import_date"}},
      {"cancelled_subscriptions",
       {"id", "recurring_id", "description", "amount", "frequency", "cancelled_at", "reason",
        "estimated_yearly_savings", "created_at"}},
      {"app_settings", {"key", "value", "updated_at"}},
      {"users", with_version({"id", "login", "display_name", "password_hash", "is_owner",
                              "is_active", "created_at", "updated_at"})},
      {"user_grants", {"user_id", "area", "access"}},
      {"devices", {"id", "label", "token_hash", "paired_at", "last_seen_at", "is_revoked"}},
      {"schema_version", {"version"}},
  };
  db.with_connection([&](Connection& c) {
    // Comparing vectors checks number, names and order together. The loop runs over the expected
    // tables, so an extra table in the database goes unnoticed here; the full list of tables is
    // compared in the test of a fresh folder.
    for (const auto& [table, cols] : expected) EXPECT_EQ(columns_of(c, table), cols) << table;
  });
}

TEST(Migrations, EveryEarlierVersionEndsWithTheSameSchemaAsAFreshFile) {
  const std::string fresh = fresh_schema();
  // Version 0 starts before the first migration and 12 is the newest, where nothing is left to
  // run. Every start gets its own folder, so no run sees the file of the one before.
  for (int start = 0; start <= 12; ++start) {
    TempDir tmp;
    const auto path = tmp / "vornkettle.db";
    build_at(path, start);
    Database db(path);
    db.with_connection([&](Connection& c) {
      EXPECT_EQ(versions(c), all_versions()) << "from version " << start;
      EXPECT_EQ(schema_of(c), fresh) << "from version " << start;
    });
  }
}

TEST(Migrations, RowsOfAVersion7DatabaseSurviveAndGetRowVersions) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  build_at(path, 7);
  {
    Connection c = Connection::open(path);
    // The statements use the columns of version 7: accounts still has balance, and row_version
    // does not exist yet. Parent rows go in before the rows that refer to them, for example
    // account a1 and category c1 before transaction t1.
    c.execute_batch(R"sql(
      INSERT INTO accounts (id, name, account_type, balance, created_at, updated_at)
        VALUES ('a1', 'Checking', 'checking', '12.50', 't', 't');
      INSERT INTO categories (id, name, category_type, created_at, updated_at)
        VALUES ('c1', 'Mine', 'expense', 't', 't');
      INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
                                category_id, created_at, updated_at)
        VALUES ('t1', 'a1', 'expense', '3.10', '2024-01-02', 'Coffee', 'c1', 't', 't');
      INSERT INTO budgets (id, name, category_id, amount, period, start_date, created_at, updated_at)
        VALUES ('b1', 'Food', 'c1', '100', 'monthly', '2024-01-01', 't', 't');
      INSERT INTO savings_goals (id, name, goal_type, target_amount, created_at, updated_at)
        VALUES ('g1', 'Trip', 'savings', '500', 't', 't');
      INSERT INTO goal_contributions (id, goal_id, amount, date, created_at)
        VALUES ('gc1', 'g1', '5', '2024-01-03', 't');
      INSERT INTO recurring_transactions (id, account_id, transaction_type, amount, description,
                                          frequency, start_date, next_occurrence, created_at, updated_at)
        VALUES ('r1', 'a1', 'expense', '9.99', 'Music', 'monthly', '2024-01-01', '2024-02-01', 't', 't');
      INSERT INTO category_rules (id, category_id, pattern, created_at, is_user_created)
        VALUES ('cr1', 'c1', 'coffee', 't', 1);
    )sql");
  }
  Database db(path);
  db.with_connection([](Connection& c) {
    EXPECT_EQ(versions(c), all_versions());
    // The value was written to balance and is read from starting_balance, so it has to survive the
    // rename. The trailing zero shows that it is still text; a numeric column would give 12.5.
    EXPECT_EQ(scalar(c, "SELECT starting_balance FROM accounts WHERE id = 'a1'"), "12.50");
    // COALESCE keeps the missing pair id visible, since NULL joined to the amount would make the
    // whole result NULL.
    EXPECT_EQ(
        scalar(c, "SELECT COALESCE(transfer_pair_id, 'NULL') || ' ' || amount FROM transactions"),
        "NULL 3.10");
    for (const char* table : {"accounts", "transactions", "categories", "budgets", "savings_goals",
                              "goal_contributions", "recurring_transactions", "category_rules"}) {
      // The WHERE clause counts only rows that start at version 1 with no author, so migrating
      // must not itself count as an edit. The id filter matters for categories, where the
      // built-ins meet the same conditions and would make the count 36 instead of 1. The escape
      // makes the underscore literal; unescaped, it matches any single character.
      EXPECT_EQ(scalar(c, std::string("SELECT COUNT(*) FROM ") + table +
                              " WHERE row_version = 1 AND created_by IS NULL AND updated_by IS NULL"
                              " AND id NOT LIKE 'cat\\_%' ESCAPE '\\'"),
                "1")
          << table;
    }
    EXPECT_EQ(scalar(c, "SELECT is_user_created FROM category_rules"), "1");
  });
}

TEST(Migrations, EachUpdateRaisesTheRowVersionByExactlyOne) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  db.with_connection([](Connection& c) {
    c.execute_batch(R"sql(
      INSERT INTO accounts (id, name, account_type, created_at, updated_at)
        VALUES ('a1', 'Cash', 'cash', 't', 't');
      INSERT INTO users (id, login, display_name, password_hash, created_at, updated_at)
        VALUES ('u1', 'ann', 'Ann', 'h', 't', 't');
    )sql");
    EXPECT_EQ(scalar(c, "SELECT row_version FROM accounts"), "1");
    // The second statement writes the name that is already there and still counts: 1 becomes 2,
    // then 3.
    c.execute_batch("UPDATE accounts SET name = 'Wallet'; UPDATE accounts SET name = 'Wallet';");
    EXPECT_EQ(scalar(c, "SELECT row_version FROM accounts"), "3");
    // A caller cannot choose the number. The stored 3 is raised to 4 and the 10 is dropped.
    c.execute_batch("UPDATE accounts SET row_version = 10;");
    EXPECT_EQ(scalar(c, "SELECT row_version FROM accounts"), "4");
    // An update that matches no row raises nothing.
    c.execute_batch("UPDATE accounts SET name = 'x' WHERE id = 'none';");
    EXPECT_EQ(scalar(c, "SELECT row_version FROM accounts"), "4");
    c.execute_batch("UPDATE users SET display_name = 'Anne';");
    EXPECT_EQ(scalar(c, "SELECT row_version FROM users"), "2");
  });
}

TEST(Migrations, ConstraintsOfTheSchemaHold) {
  TempDir tmp;
  Database db(tmp / "vornkettle.db");
  db.with_connection([](Connection& c) {
    // Returns the error text, or "succeeded" when the statement went through, so a constraint that
    // fails to fire shows up as a plain text mismatch. The exception ends here, which lets the
    // same connection carry on with the next statement.
    auto failure = [&](const std::string& sql) {
      try {
        c.execute_batch(sql);
      } catch (const DatabaseError& e) {
        return std::string(e.what());
      }
      return std::string("succeeded");
    };
    EXPECT_EQ(
        failure("INSERT INTO transactions (id, account_id, transaction_type, amount, date, "
                "description, created_at, updated_at) VALUES ('t0', 'nobody', 'expense', '1', "
                "'2024-01-01', 'x', 't', 't')"),
        "SQLite error: FOREIGN KEY constraint failed");
    c.execute_batch(R"sql(
      INSERT INTO accounts (id, name, account_type, created_at, updated_at)
        VALUES ('a1', 'Cash', 'cash', 't', 't');
      INSERT INTO transactions (id, account_id, transaction_type, amount, date, description,
                                created_at, updated_at)
        VALUES ('t1', 'a1', 'expense', '1', '2024-01-01', 'x', 't', 't');
      INSERT INTO users (id, login, display_name, password_hash, created_at, updated_at)
        VALUES ('u1', 'Ann', 'Ann', 'h', 't', 't');
      INSERT INTO user_grants (user_id, area, access) VALUES ('u1', 'money', 'write');
    )sql");
    // Transaction t1 still refers to the account, so the delete is refused rather than carried on
    // to the transaction.
    EXPECT_EQ(failure("DELETE FROM accounts WHERE id = 'a1'"),
              "SQLite error: FOREIGN KEY constraint failed");
    // The new id is unused and the login differs from 'Ann' only in case, so the refusal shows
    // that logins are compared without regard to case.
    EXPECT_EQ(failure("INSERT INTO users (id, login, display_name, password_hash, created_at, "
                      "updated_at) VALUES ('u2', 'aNN', 'Other', 'h', 't', 't')"),
              "SQLite error: UNIQUE constraint failed: users.login");
    // Unlike the account above, a user can be deleted while rows refer to it: the one grant of u1
    // goes with it.
    c.execute_batch("DELETE FROM users WHERE id = 'u1';");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM user_grants"), "0");
  });
}

TEST(Migrations, AFailedMigrationLeavesThePreviousVersionWholeAndIsRetriedNextTime) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  build_at(path, 7);
  {
    Connection c = Connection::open(path);
    c.execute_batch(
        "INSERT INTO accounts (id, name, account_type, balance, created_at, updated_at) "
        "VALUES ('a1', 'Checking', 'checking', '7.25', 't', 't');");
  }
  // Migration 8 breaks after its first statement has already renamed a column.
  std::vector<migrations::Migration> broken(migrations::all().begin(), migrations::all().end());
  // Index 7 holds version 8, because the list begins at version 1. The change is made in a copy,
  // so the program's own list stays whole for the second opening below.
  broken[7] = {8,
               "ALTER TABLE accounts RENAME COLUMN balance TO starting_balance;"
               "ALTER TABLE no_such_table ADD COLUMN x TEXT;"};
  try {
    Database db(path, broken);
    FAIL() << "the broken migration passed";
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.kind(), DatabaseError::Kind::Sqlite);
    EXPECT_EQ(std::string(e.what()), "SQLite error: no such table: no_such_table");
  }
  {
    Connection c = Connection::open(path);
    // The version list ends at 7, and balance can be read under its old name, so the rename was
    // rolled back along with the statement that failed. The empty categories table shows that the
    // failed opening left no built-ins behind either.
    EXPECT_EQ(versions(c), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(scalar(c, "SELECT balance FROM accounts"), "7.25");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM categories"), "0");
  }
  // The lock was released, and the next opening runs migration 8 again from its start.
  Database db(path);
  db.with_connection([](Connection& c) {
    EXPECT_EQ(versions(c), all_versions());
    EXPECT_EQ(scalar(c, "SELECT starting_balance FROM accounts"), "7.25");
  });
}

TEST(Migrations, AVersionThatCannotBeReadIsAnErrorAndChangesNothing) {
  struct Case {
    const char* setup;
    const char* text;
  };
  // In the first case the version table lacks the column that is asked for. In the second the
  // number is above 2147483647, the largest 32-bit signed value, and has to be reported rather
  // than cut down to some other version.
  const Case cases[] = {
      {"CREATE TABLE schema_version (v INTEGER);", "SQLite error: no such column: version"},
      {"CREATE TABLE schema_version (version INTEGER PRIMARY KEY);"
       "INSERT INTO schema_version VALUES (5000000000);",
       "SQLite error: column 0 (COALESCE(MAX(version), 0)) holds 5000000000, which does not fit "
       "in a 32-bit integer"},
  };
  for (const auto& k : cases) {
    TempDir tmp;
    const auto path = tmp / "vornkettle.db";
    // The connection is a temporary and is gone at the end of this statement, before Database
    // opens the path.
    Connection::open(path).execute_batch(k.setup);
    try {
      Database db(path);
      ADD_FAILURE() << k.setup;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()), k.text);
    }
    Connection c = Connection::open(path);
    // Nothing besides the prepared table may exist, so the version has to be read before any
    // migration creates something. An INTEGER PRIMARY KEY gets no index of its own, so the second
    // case adds no extra name.
    EXPECT_EQ(column(c, "SELECT name FROM sqlite_master WHERE name <> 'schema_version'"),
              std::vector<std::string>{})
        << k.setup;
  }
}

TEST(Migrations, ANewerDatabaseOpensWithoutMigrating) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  build_at(path, 12);
  // Version 13 is one past the newest known migration and stands for a file written by a later
  // release.
  Connection::open(path).execute_batch("INSERT INTO schema_version VALUES (13);");
  Database db(path);
  db.with_connection([](Connection& c) {
    // Rows 1 to 12 come from build_at and row 13 from the insert, so both the highest version and
    // the count are 13. A migration run again would have to add to these rows or fail on them.
    EXPECT_EQ(scalar(c, "SELECT MAX(version) || ' ' || COUNT(*) FROM schema_version"), "13 13");
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM categories"), "35");
  });
}

}  // namespace
}  // namespace vk::database
