/*
 * Checks what opening a database does to the disk and what state it leaves behind, from choosing
 * the path to the errors of a failed opening. A fresh path must end with private folders and
 * files, the full schema and the built-in categories, while existing files keep their modes and
 * the user's edits. The tests work on real files in temporary folders, and look at SQLite's side
 * files and settings while the Database is still open. One test changes the working folder of the
 * whole process and has to put it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "database/data_path.h"
#include "database/database.h"
#include "db_support.h"
#include "models/category.h"

namespace vk::database {
namespace {

using testing::all_versions;
using testing::column;
using testing::mode_of;
using testing::scalar;
using testing::TempDir;
using testing::versions;

TEST(DataPath, RulesInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string expected;
  };
  // VORNKETTLE_DATA_DIR names the folder itself, while XDG_DATA_HOME and HOME get a vornkettle
  // folder beneath them. An empty variable counts as unset, so the next rule applies. A relative
  // folder is taken as it is, and with no variable at all the bare file name remains.
  const Case cases[] = {
      {{{"VORNKETTLE_DATA_DIR", "/data/budget"}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/ann"}},
       "/data/budget/vornkettle.db"},
      {{{"VORNKETTLE_DATA_DIR", ""}, {"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/ann"}},
       "/xdg/vornkettle/vornkettle.db"},
      {{{"VORNKETTLE_DATA_DIR", ""}, {"XDG_DATA_HOME", ""}, {"HOME", "/home/ann"}},
       "/home/ann/.local/share/vornkettle/vornkettle.db"},
      {{{"VORNKETTLE_DATA_DIR", "rel/dir"}}, "rel/dir/vornkettle.db"},
      {{{"HOME", "/home/\xff"}}, "/home/\xff/.local/share/vornkettle/vornkettle.db"},
      {{}, "vornkettle.db"},
  };
  for (const auto& c : cases) {
    // The native form is compared byte by byte, so the \xff in HOME, which is not valid UTF-8, has
    // to come through unchanged.
    EXPECT_EQ(get_database_path(base::fixed_environment(c.env)).native(), c.expected) << c.expected;
  }
}

TEST(DatabaseOpen, FreshFolderGetsTheWholeSchemaAndTheBuiltInCategories) {
  TempDir tmp;
  // Neither a nor b exists yet, so the opening has to create both levels, and both are checked for
  // the private mode.
  const auto path = tmp / "a" / "b" / "vornkettle.db";
  Database db(path);

  EXPECT_EQ(mode_of(tmp / "a"), 0700u);
  EXPECT_EQ(mode_of(tmp / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(tmp / "a" / "b" / "vornkettle.db.lock"), 0600u);
  // The log holds budget data as well; SQLite gives it the database file's mode.
  EXPECT_EQ(mode_of(tmp / "a" / "b" / "vornkettle.db-wal"), 0600u);
  // SQLite normally removes the -wal and -shm files when the last connection closes, so their
  // modes can be read only while db is open.
  EXPECT_EQ(mode_of(tmp / "a" / "b" / "vornkettle.db-shm"), 0600u);

  db.with_connection([&](Connection& c) {
    EXPECT_EQ(versions(c), all_versions());
    EXPECT_EQ(scalar(c, "PRAGMA journal_mode"), "wal");
    // SQLite keeps this setting per connection, not in the file, so it has to be switched on at
    // every opening.
    EXPECT_EQ(scalar(c, "PRAGMA foreign_keys"), "1");
    // The set-up commits skip the disk flush; the user's own wait for it.
    EXPECT_EQ(scalar(c, "PRAGMA synchronous"), "2");

    EXPECT_EQ(
        column(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
        (std::vector<std::string>{"accounts", "app_settings", "budgets", "cancelled_subscriptions",
                                  "categories", "category_rules", "devices", "goal_contributions",
                                  "import_history", "recurring_transactions", "savings_goals",
                                  "schema_version", "transactions", "user_grants", "users"}));
    // The name pattern leaves out the indexes SQLite makes itself, whose names begin with
    // sqlite_autoindex.
    EXPECT_EQ(
        column(c,
               "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
               "ORDER BY name"),
        (std::vector<std::string>{
            "idx_budgets_category", "idx_cancelled_subscriptions_date",
            "idx_category_rules_category", "idx_category_rules_user", "idx_devices_token_hash",
            "idx_goal_contributions_goal", "idx_recurring_account", "idx_recurring_next",
            "idx_transactions_account", "idx_transactions_balance", "idx_transactions_category",
            "idx_transactions_date", "idx_transactions_imported_id",
            "idx_transactions_transfer_pair", "idx_user_grants_user"}));
    // There is one trigger for each of the nine tables that have a row_version column.
    EXPECT_EQ(
        column(c, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
        (std::vector<std::string>{
            "trg_accounts_row_version", "trg_budgets_row_version", "trg_categories_row_version",
            "trg_category_rules_row_version", "trg_goal_contributions_row_version",
            "trg_recurring_transactions_row_version", "trg_savings_goals_row_version",
            "trg_transactions_row_version", "trg_users_row_version"}));

    // The built-ins, in their order, as the seeding wrote them.
    const auto builtins = models::builtin_categories();
    ASSERT_EQ(builtins.size(), 35u);
    // Ordering by rowid gives the order of insertion, so the loop can walk the list and the rows
    // side by side.
    Statement st = c.prepare(
        "SELECT id, name, category_type, color, icon, parent_id, is_system, is_active, "
        "created_at, updated_at, row_version, created_by, updated_by FROM categories ORDER BY "
        "rowid");
    for (const auto& expected : builtins) {
      // ASSERT leaves the lambda when a row is missing, so no column is read from a finished
      // statement.
      ASSERT_TRUE(st.step());
      EXPECT_EQ(st.column_text(0), expected.id);
      EXPECT_EQ(st.column_text(1), expected.name);
      EXPECT_EQ(st.column_text(2), models::to_str(expected.category_type));
      EXPECT_EQ(st.column_text(3), expected.color);
      EXPECT_TRUE(st.column_is_null(4));
      EXPECT_TRUE(st.column_is_null(5));
      EXPECT_EQ(st.column_int64(6), 1);
      EXPECT_EQ(st.column_int64(7), 1);
      EXPECT_TRUE(models::Timestamp::parse_stored(st.column_text(8)));
      // The suffix is the UTC offset, so the stored time does not depend on the time zone of the
      // machine.
      EXPECT_TRUE(st.column_text(9).ends_with("+00:00"));
      EXPECT_EQ(st.column_int64(10), 1);
      EXPECT_TRUE(st.column_is_null(11));
      EXPECT_TRUE(st.column_is_null(12));
    }
    // The loop has used up 35 rows; a further step must find none, which rules out extra
    // categories.
    EXPECT_FALSE(st.step());
  });
}

TEST(DatabaseOpen, ExistingFolderAndDatabaseFileKeepTheirModes) {
  TempDir tmp;
  const auto dir = tmp / "data";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  // mkdir applies the process umask, which may remove bits from 0755; chmod sets the mode exactly.
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  { std::ofstream(dir / "vornkettle.db"); }
  ASSERT_EQ(::chmod((dir / "vornkettle.db").c_str(), 0640), 0);

  // The file is empty, which SQLite accepts as a new database. Its 0640 differs from the 0600 of a
  // file created by the opening, so a mode that was reset would show.
  Database db(dir / "vornkettle.db");
  EXPECT_EQ(mode_of(dir), 0755u);
  EXPECT_EQ(mode_of(dir / "vornkettle.db"), 0640u);
}

TEST(DatabaseOpen, ReopeningKeepsEditsOfBuiltInsAndRestoresMissingOnes) {
  TempDir tmp;
  const auto path = tmp / "vornkettle.db";
  {
    Database db(path);
    db.with_connection([](Connection& c) {
      // Three kinds of change are made: a built-in is edited, one is switched off and one is
      // deleted, which leaves 34 rows for the next opening to complete.
      c.execute_batch(
          "UPDATE categories SET name = 'Rent', color = '#000000' WHERE id = 'cat_expense_housing';"
          "UPDATE categories SET is_active = 0 WHERE id = 'cat_expense_gaming';"
          "DELETE FROM categories WHERE id = 'cat_expense_pets';");
    });
  }
  Database db(path);
  db.with_connection([](Connection& c) {
    EXPECT_EQ(versions(c), all_versions());
    EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM categories"), "35");
    // The single UPDATE changed two columns and raised the version from 1 to 2. It is still 2
    // after reopening, so the seeding did not write to this row again.
    EXPECT_EQ(scalar(c,
                     "SELECT name || ' ' || color || ' ' || row_version FROM categories "
                     "WHERE id = 'cat_expense_housing'"),
              "Rent #000000 2");
    EXPECT_EQ(scalar(c, "SELECT is_active FROM categories WHERE id = 'cat_expense_gaming'"), "0");
    // The deleted category returns as a new row, with its built-in name and version 1.
    EXPECT_EQ(scalar(c,
                     "SELECT name || ' ' || row_version FROM categories "
                     "WHERE id = 'cat_expense_pets'"),
              "Pets 1");
  });
}

// The working folder is process-wide: restore it whatever happens.
class InFolder {
 public:
  // The old folder is saved in the initializer list, before the body changes it.
  explicit InFolder(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InFolder() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(DatabaseOpen, RelativeNamesAreFilesInTheWorkingFolderNeverUris) {
  TempDir tmp;
  // Declared after tmp, so the working folder is restored before tmp is destroyed.
  InFolder in(tmp.path());
  {
    Database db("vornkettle.db");
    // The stored path is absolute although a bare name was given. The expected side is made
    // canonical because the temporary folder may be reached through a symbolic link.
    EXPECT_EQ(db.path(), std::filesystem::canonical(tmp.path()) / "vornkettle.db");
  }
  // A name SQLite would read as a URI stays a plain file name.
  { Database db("file:budget.db?mode=memory"); }
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
    names.push_back(e.path().filename());
  // directory_iterator gives no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  // Read as a URI, the second name would open a database in memory and leave no file of that name.
  // The lock files stay after closing, while the -wal and -shm files are gone.
  EXPECT_EQ(names, (std::vector<std::string>{"file:budget.db?mode=memory",
                                             "file:budget.db?mode=memory.lock", "vornkettle.db",
                                             "vornkettle.db.lock"}));
}

TEST(DatabaseOpen, FailuresOfFoldersFilesAndSqlite) {
  TempDir tmp;
  { std::ofstream(tmp / "plain-file"); }
  ASSERT_EQ(::mkdir((tmp / "locked").c_str(), 0700), 0);
  // A folder stands where the lock file belongs, so the opening fails at the lock.
  ASSERT_EQ(::mkdir((tmp / "locked" / "vornkettle.db.lock").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp / "dir-db").c_str(), 0700), 0);
  // Here the folder takes the place of the database file itself, so the error comes from SQLite
  // and has the other kind.
  ASSERT_EQ(::mkdir((tmp / "dir-db" / "vornkettle.db").c_str(), 0700), 0);

  struct Case {
    std::filesystem::path path;
    DatabaseError::Kind kind;
    std::string text;
  };
  const Case cases[] = {
      {tmp / "plain-file" / "sub" / "vornkettle.db", DatabaseError::Kind::Io,
       "IO error: Not a directory"},
      {tmp / "locked" / "vornkettle.db", DatabaseError::Kind::Io, "IO error: Is a directory"},
      {tmp / "dir-db" / "vornkettle.db", DatabaseError::Kind::Sqlite,
       "SQLite error: unable to open database file"},
  };
  for (const auto& c : cases) {
    // Twice: a failed opening leaves no lock behind, so the same error comes again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        Database db(c.path);
        ADD_FAILURE() << c.path << " opened";
      } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), c.kind) << c.path;
        EXPECT_EQ(std::string(e.what()), c.text) << c.path;
      }
    }
  }
}

}  // namespace
}  // namespace vk::database
