/*
 * Brings a database's schema up to the newest step and records each step in schema_version.
 * run_all creates that table, reads the highest recorded version once and applies the later steps
 * in array order, each in a transaction of its own. A failure therefore leaves the database at the
 * last completed step, and the next run continues from there. The connection must not be inside a
 * transaction already, because each step begins one.
 */
#include "database/migrations.h"

#include <array>

namespace vk::database::migrations {
namespace {

// Runs on every opening, hence IF NOT EXISTS. The primary key refuses to record the same version
// twice.
constexpr std::string_view kCreateVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY);";

// Amounts are TEXT so that their decimal digits stay as written; a numeric column would turn
// fractions into binary floating point. The references have no ON DELETE action, so with foreign
// keys on, an account or category still in use cannot be deleted. The balance column gets a new
// name in step 8.
constexpr std::string_view kMigration1 = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    account_type TEXT NOT NULL,
    balance TEXT NOT NULL DEFAULT '0',
    currency TEXT NOT NULL DEFAULT 'USD',
    institution TEXT,
    account_number_last4 TEXT,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category_type TEXT NOT NULL,
    color TEXT NOT NULL DEFAULT '#6b7280',
    icon TEXT,
    parent_id TEXT REFERENCES categories(id),
    is_system INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS transactions (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id),
    transaction_type TEXT NOT NULL,
    amount TEXT NOT NULL,
    date TEXT NOT NULL,
    description TEXT NOT NULL,
    category_id TEXT REFERENCES categories(id),
    payee TEXT,
    notes TEXT,
    status TEXT NOT NULL DEFAULT 'cleared',
    is_split INTEGER NOT NULL DEFAULT 0,
    parent_transaction_id TEXT REFERENCES transactions(id),
    recurring_id TEXT,
    transfer_account_id TEXT REFERENCES accounts(id),
    imported_id TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_transactions_account ON transactions(account_id);
CREATE INDEX IF NOT EXISTS idx_transactions_date ON transactions(date);
CREATE INDEX IF NOT EXISTS idx_transactions_category ON transactions(category_id);
CREATE INDEX IF NOT EXISTS idx_transactions_imported_id ON transactions(imported_id);
)sql";

// reminder_days has a default but allows NULL: leaving the column out of an INSERT stores 3, while
// an explicit NULL stays NULL, so readers must handle both.
constexpr std::string_view kMigration2 = R"sql(
CREATE TABLE IF NOT EXISTS recurring_transactions (
    id TEXT PRIMARY KEY,
    account_id TEXT NOT NULL REFERENCES accounts(id),
    transaction_type TEXT NOT NULL,
    amount TEXT NOT NULL,
    description TEXT NOT NULL,
    category_id TEXT REFERENCES categories(id),
    payee TEXT,
    frequency TEXT NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT,
    next_occurrence TEXT NOT NULL,
    day_of_month INTEGER,
    day_of_week INTEGER,
    auto_post INTEGER NOT NULL DEFAULT 0,
    reminder_days INTEGER DEFAULT 3,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_recurring_next ON recurring_transactions(next_occurrence);
CREATE INDEX IF NOT EXISTS idx_recurring_account ON recurring_transactions(account_id);
)sql";

// An inactive budget still references its category and so still blocks deleting it; is_active
// hides nothing from the foreign key.
constexpr std::string_view kMigration3 = R"sql(
CREATE TABLE IF NOT EXISTS budgets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category_id TEXT NOT NULL REFERENCES categories(id),
    amount TEXT NOT NULL,
    period TEXT NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT,
    rollover INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_budgets_category ON budgets(category_id);
)sql";

// Deleting a goal does not cascade, so its contributions have to go first. account_id may be NULL,
// for a goal tied to no account.
constexpr std::string_view kMigration4 = R"sql(
CREATE TABLE IF NOT EXISTS savings_goals (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    goal_type TEXT NOT NULL,
    target_amount TEXT NOT NULL,
    current_amount TEXT NOT NULL DEFAULT '0',
    target_date TEXT,
    account_id TEXT REFERENCES accounts(id),
    color TEXT NOT NULL DEFAULT '#3b82f6',
    icon TEXT,
    notes TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS goal_contributions (
    id TEXT PRIMARY KEY,
    goal_id TEXT NOT NULL REFERENCES savings_goals(id),
    amount TEXT NOT NULL,
    date TEXT NOT NULL,
    notes TEXT,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_goal_contributions_goal ON goal_contributions(goal_id);
)sql";

// Import history must name an existing account, so its rows also stand in the way of deleting that
// account.
constexpr std::string_view kMigration5 = R"sql(
CREATE TABLE IF NOT EXISTS category_rules (
    id TEXT PRIMARY KEY,
    category_id TEXT NOT NULL REFERENCES categories(id),
    pattern TEXT NOT NULL,
    field TEXT NOT NULL DEFAULT 'description',
    is_regex INTEGER NOT NULL DEFAULT 0,
    priority INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS import_history (
    id TEXT PRIMARY KEY,
    filename TEXT NOT NULL,
    account_id TEXT NOT NULL REFERENCES accounts(id),
    imported_count INTEGER NOT NULL,
    duplicate_count INTEGER NOT NULL,
    import_date TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_category_rules_category ON category_rules(category_id);
)sql";

// recurring_id is deliberately plain text with no reference, and the description, amount and
// frequency are stored here again, so a row remains readable after the recurring entry is gone.
constexpr std::string_view kMigration6 = R"sql(
CREATE TABLE IF NOT EXISTS cancelled_subscriptions (
    id TEXT PRIMARY KEY,
    recurring_id TEXT NOT NULL,
    description TEXT NOT NULL,
    amount TEXT NOT NULL,
    frequency TEXT NOT NULL,
    cancelled_at TEXT NOT NULL,
    reason TEXT,
    estimated_yearly_savings TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_cancelled_subscriptions_date ON cancelled_subscriptions(cancelled_at);
)sql";

// ADD COLUMN has no IF NOT EXISTS form, so running this step twice would fail; the recorded
// version prevents that. SQLite demands a non-null default for an added NOT NULL column, and
// existing rules read as 0.
constexpr std::string_view kMigration7 = R"sql(
ALTER TABLE category_rules ADD COLUMN is_user_created INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS idx_category_rules_user ON category_rules(is_user_created);
)sql";

// From this step on, statements must say starting_balance. Rows already stored keep their values
// under the new name, and their transfer_pair_id is NULL.
constexpr std::string_view kMigration8 = R"sql(
ALTER TABLE accounts RENAME COLUMN balance TO starting_balance;
ALTER TABLE transactions ADD COLUMN transfer_pair_id TEXT;
CREATE INDEX IF NOT EXISTS idx_transactions_transfer_pair ON transactions(transfer_pair_id);
CREATE INDEX IF NOT EXISTS idx_transactions_balance ON transactions(account_id, transaction_type);
)sql";

// The primary key gives each setting one row, so saving an existing key has to update or replace
// it.
constexpr std::string_view kMigration9 = R"sql(
CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
)sql";

// The table name must be a string literal, since the pieces are joined at compile time. Existing
// rows start at version 1 with no recorded creator or updater.
#define VK_VERSION_COLUMNS(table)                         \
  "ALTER TABLE " table                                    \
  " ADD COLUMN row_version INTEGER NOT NULL DEFAULT 1;\n" \
  "ALTER TABLE " table                                    \
  " ADD COLUMN created_by TEXT;\n"                        \
  "ALTER TABLE " table " ADD COLUMN updated_by TEXT;\n"

// Each UPDATE raises the row's version by one whatever it set; the trigger's
// own UPDATE does not fire it again because recursive triggers stay off.
#define VK_ROW_VERSION_TRIGGER(table)                                             \
  "CREATE TRIGGER IF NOT EXISTS trg_" table "_row_version AFTER UPDATE ON " table \
  " FOR EACH ROW BEGIN UPDATE " table                                             \
  " SET row_version = OLD.row_version + 1 WHERE id = NEW.id; END;\n"

// A row at version 4 goes to 5 on an update. An update that itself sets row_version to 9 also ends
// at 5, because the trigger counts from the old value. Each table listed needs an id column, which
// the trigger uses to find the row.
constexpr std::string_view kMigration10 = VK_VERSION_COLUMNS("accounts")
    VK_VERSION_COLUMNS("transactions") VK_VERSION_COLUMNS("categories")
        VK_VERSION_COLUMNS("budgets") VK_VERSION_COLUMNS("savings_goals")
            VK_VERSION_COLUMNS("goal_contributions") VK_VERSION_COLUMNS("recurring_transactions")
                VK_VERSION_COLUMNS("category_rules") VK_ROW_VERSION_TRIGGER("accounts")
                    VK_ROW_VERSION_TRIGGER("transactions") VK_ROW_VERSION_TRIGGER("categories")
                        VK_ROW_VERSION_TRIGGER("budgets") VK_ROW_VERSION_TRIGGER("savings_goals")
                            VK_ROW_VERSION_TRIGGER("goal_contributions")
                                VK_ROW_VERSION_TRIGGER("recurring_transactions")
                                    VK_ROW_VERSION_TRIGGER("category_rules");

// NOCASE makes logins unique regardless of ASCII case, so "Anna" and "anna" collide. The grants'
// key allows one access value per user and area, and deleting a user removes their grants while
// foreign keys are on. The trigger text is joined to the raw string, so this constant must stay
// above the #undef lines.
constexpr std::string_view kMigration11 = R"sql(
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    login TEXT NOT NULL UNIQUE COLLATE NOCASE,
    display_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    is_owner INTEGER NOT NULL DEFAULT 0,
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    row_version INTEGER NOT NULL DEFAULT 1,
    created_by TEXT,
    updated_by TEXT
);
CREATE TABLE IF NOT EXISTS user_grants (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    area TEXT NOT NULL,
    access TEXT NOT NULL,
    PRIMARY KEY (user_id, area)
);
CREATE INDEX IF NOT EXISTS idx_user_grants_user ON user_grants(user_id);
)sql" VK_ROW_VERSION_TRIGGER("users");

#undef VK_VERSION_COLUMNS
#undef VK_ROW_VERSION_TRIGGER

// A second row with the same token_hash is refused. Revoking is a flag, so the row can stay, and a
// lookup by hash has to check is_revoked itself.
constexpr std::string_view kMigration12 = R"sql(
CREATE TABLE IF NOT EXISTS devices (
    id TEXT PRIMARY KEY,
    label TEXT NOT NULL,
    token_hash TEXT NOT NULL UNIQUE,
    paired_at TEXT NOT NULL,
    last_seen_at TEXT,
    is_revoked INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_devices_token_hash ON devices(token_hash);
)sql";

// Versions must rise from top to bottom, since run_all neither sorts nor reads the version again
// between steps. Add new steps at the end and raise the array size. Editing an older step does not
// reach databases that have already recorded it.
constexpr std::array<Migration, 12> kMigrations{{
    {1, kMigration1},
    {2, kMigration2},
    {3, kMigration3},
    {4, kMigration4},
    {5, kMigration5},
    {6, kMigration6},
    {7, kMigration7},
    {8, kMigration8},
    {9, kMigration9},
    {10, kMigration10},
    {11, kMigration11},
    {12, kMigration12},
}};

void apply(Connection& connection, const Migration& m) {
  // IMMEDIATE takes the write lock up front, so a busy database fails here
  // (after the busy timeout) rather than part-way through the batch.
  connection.execute_batch("BEGIN IMMEDIATE;");
  try {
    connection.execute_batch(m.sql);
    // Written in the same transaction as the schema change, so the two are kept or lost together.
    // Otherwise a step could be applied but unrecorded, and its ADD COLUMN would fail on the next
    // opening.
    connection.prepare("INSERT INTO schema_version (version) VALUES (?1)").bind(1, m.version).run();
    connection.execute_batch("COMMIT;");
  } catch (...) {
    // A failed COMMIT can leave the transaction open; make sure it is gone.
    if (!sqlite3_get_autocommit(connection.raw()))
      sqlite3_exec(connection.raw(), "ROLLBACK;", nullptr, nullptr, nullptr);
    // The first error is passed on and the rollback's own result is ignored. Throwing also ends
    // run_all's loop, so no later step runs on top of a failed one.
    throw;
  }
}

}  // namespace

// The span views a constant array with static storage, so it stays valid for the whole run.
std::span<const Migration> all() { return kMigrations; }

int current_version(Connection& connection) {
  // MAX over an empty table still yields one row, holding NULL, which COALESCE turns into 0, so a
  // new database gets every step. The version table must exist by now.
  Statement st = connection.prepare("SELECT COALESCE(MAX(version), 0) FROM schema_version");
  // An aggregate without GROUP BY returns a row even for an empty table, so getting none means the
  // read went wrong.
  if (!st.step()) throw DatabaseError::sqlite("the schema version could not be read");
  return st.column_int32(0);
}

void run_all(Connection& connection) { run_all(connection, all()); }

void run_all(Connection& connection, std::span<const Migration> migrations) {
  connection.execute_batch(kCreateVersionTable);
  // At version 9, steps 10, 11 and 12 run. At 12 or higher nothing does, so a database with a
  // newer schema is accepted and left unchanged.
  const int current = current_version(connection);
  for (const Migration& m : migrations)
    if (m.version > current) apply(connection, m);
}

}  // namespace vk::database::migrations
