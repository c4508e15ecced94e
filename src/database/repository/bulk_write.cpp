// A bulk write's page cache holds its changed pages until the commit, so
// for a statement import it is the largest thing held after the reply's
// text: a 100,000-row CSV file of 4.47 MiB peaks at 129 MiB (28.9 times the
// file), of which the cache's 64 MiB floor is 14.3 times the file and the
// reply's text 11.3 times. The floor is kept for the import's speed
// (bulk_cache_bytes below).
#include "database/repository/bulk_write.h"

#include <sqlite3.h>

#include <algorithm>

namespace vk::database::repository {

namespace {

// The one value of a query of one row.
int64_t pragma_value(Connection& connection, const char* sql) {
  Statement st = connection.prepare(sql);
  if (!st.step()) throw DatabaseError::sqlite("the pragma returned no row");
  return st.column_int64(0);
}

// The page cache for a bulk write: the pages it changes lie all over the
// table and its indexes, and with too small a cache the changed pages spill
// to the log before the commit and are read back from it again and again;
// an index build also sorts in memory up to this size before it spills to
// temporary files. So: room for the whole file as it stands plus the new
// rows, never less than 64 MiB (measured for a 100,000-row import) and
// never more than 256 MiB.
int64_t bulk_cache_bytes(Connection& connection) {
  constexpr int64_t kFloor = int64_t{64} << 20;
  constexpr int64_t kCeiling = int64_t{256} << 20;
  const int64_t file =
      pragma_value(connection, "PRAGMA page_count") * pragma_value(connection, "PRAGMA page_size");
  return std::clamp(file + file / 2, kFloor, kCeiling);
}

BulkRule rule_in_force;

// A name from the schema itself, quoted as an identifier.
std::string identifier(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return out + "\"";
}

}  // namespace

void set_bulk_rule(BulkRule rule) { rule_in_force = rule; }

bool bulk_possible(size_t rows) { return rows >= rule_in_force.minimum_rows; }

bool bulk_worth_it(size_t rows, size_t stored, bool one_column) {
  const double share = one_column ? rule_in_force.update_share : rule_in_force.insert_share;
  return bulk_possible(rows) && static_cast<double>(rows) >= share * static_cast<double>(stored);
}

BulkWrite::BulkWrite(Connection& connection, const char* name)
    : connection_(connection), unit_(connection, name) {
  // A unit that cannot have its cache is still a unit: the cache is only
  // speed.
  try {
    const int64_t previous = pragma_value(connection_, "PRAGMA cache_size");
    const int64_t page_size = pragma_value(connection_, "PRAGMA page_size");
    const int64_t bytes = previous < 0 ? -previous * 1024 : previous * page_size;
    const int64_t wanted = bulk_cache_bytes(connection_);
    if (bytes < wanted) {
      connection_.execute_batch("PRAGMA cache_size = -" + std::to_string(wanted / 1024));
      previous_cache_ = previous;
    }
  } catch (const DatabaseError&) {
  }
}

BulkWrite::~BulkWrite() {
  // The savepoint ends first (rolled back when not committed), so the
  // smaller cache never has to hold the unit's changed pages.
  unit_.roll_back();
  give_back_cache();
}

void BulkWrite::give_back_cache() noexcept {
  if (!previous_cache_) return;
  try {
    connection_.execute_batch("PRAGMA cache_size = " + std::to_string(*previous_cache_));
  } catch (...) {
    // The write's outcome stands; the larger cache then stays.
  }
  previous_cache_.reset();
}

void BulkWrite::expect_rows(size_t rows, std::string_view column) {
  if (!bulk_possible(rows)) return;
  // The largest rowid stands for the number of rows: one look-up instead of
  // a count over the table, and never less than the count (deleted rows
  // leave gaps), so the rule errs towards keeping the indexes.
  // (The statement ends before anything is dropped: SQLite refuses to
  // drop an index while a statement of the connection still reads.)
  const int64_t stored =
      pragma_value(connection_, "SELECT COALESCE(MAX(rowid), 0) FROM transactions");
  if (bulk_worth_it(rows, static_cast<size_t>(std::max<int64_t>(stored, 0)), !column.empty()))
    drop_indexes(column);
}

void BulkWrite::drop_indexes(std::string_view column) {
  if (!dropped_.empty()) return;
  // The table's own indexes that are not UNIQUE (and not made by SQLite for
  // a key), in the order they were made; with a column, only those over it
  // (and any over an expression, which may read it).
  std::vector<Index> indexes;
  {
    Statement st = connection_.prepare(
        "SELECT m.name, m.sql FROM sqlite_master AS m "
        "JOIN pragma_index_list('transactions') AS l ON l.name = m.name "
        "WHERE m.type = 'index' AND m.tbl_name = 'transactions' AND m.sql IS NOT NULL "
        "AND l.\"unique\" = 0 AND l.origin = 'c' "
        "AND (IFNULL(?1, '') = '' OR EXISTS (SELECT 1 FROM pragma_index_info(m.name) AS i "
        "WHERE i.name = ?1 OR i.name IS NULL)) "
        "ORDER BY m.rowid");
    st.bind(1, column);
    while (st.step()) indexes.push_back({st.column_text(0), st.column_text(1)});
  }  // no statement left reading the schema while it changes
  for (const Index& index : indexes) {
    connection_.execute_batch("DROP INDEX " + identifier(index.name));
    dropped_.push_back(index);
  }
}

bool BulkWrite::suspend_trigger(std::string_view name) {
  std::optional<Index> trigger;
  {
    Statement st = connection_.prepare(
        "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'transactions' "
        "AND name = ?1 AND sql IS NOT NULL");
    st.bind(1, name);
    if (st.step()) trigger = Index{st.column_text(0), st.column_text(1)};
  }
  if (!trigger) return false;
  connection_.execute_batch("DROP TRIGGER " + identifier(trigger->name));
  suspended_.push_back(std::move(*trigger));
  return true;
}

void BulkWrite::commit() {
  for (const Index& index : dropped_) connection_.execute_batch(index.sql);
  for (const Index& trigger : suspended_) connection_.execute_batch(trigger.sql);
  dropped_.clear();
  suspended_.clear();
  unit_.release();
  give_back_cache();
}

}  // namespace vk::database::repository
