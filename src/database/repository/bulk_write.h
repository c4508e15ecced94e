// BulkWrite: one unit of work that writes many rows of the transactions
// table at once (a statement import, a backup restore, automatic
// categorisation).
//
// The constructor opens the savepoint `name` and gives the connection a page
// cache sized for the write; the cache the connection had comes back when
// the unit ends, whichever way it ends.
//
// expect_rows() tells the unit how many rows are about to be written. When
// they are a large share of the table (see the shares below, and at least
// kBulkMinimumRows), the secondary indexes the write would change
// are dropped inside the savepoint, and commit() builds each of them again
// once from its stored definition before it releases the savepoint: one
// sorted build of each index in place of updating it row by row, which pays
// only when the write is large against the table. Drop,
// writes and rebuild are one transaction, so an error or a crash part way
// rolls everything back, indexes included; the file is never left without
// them. Smaller writes keep the indexes and update them as they go.
//
// Only indexes that are not UNIQUE are dropped (the id key and any unique
// rule keep refusing rows as they are written), so a write refuses exactly
// the rows it would refuse with every index in place.
//
// A unit destroyed without commit() rolls back to its start and is released
// (as Savepoint does). The name is a fixed identifier written in the program.
// The caller holds the connection lock for the unit's whole life; prepared
// statements survive the drop and rebuild (SQLite prepares them again).
//
// The rule as shipped never drops the indexes (kBulkInsertShare and
// kBulkUpdateShare infinite): no write measured gained from it. The rebuild
// costs about 1.2 s fixed, a pass over the table for each of six indexes,
// never earned back up to half the table: 100,000 rows into 200,000 took
// 3.4 s of processor time rebuilt against 2.3 s row by row, 5,000 rows 1.4 s
// against 0.26 s, a restore into an empty table 4.7 s against 4.1 s. Rows in
// id order were about 10 % faster on the bare store but would change the
// order in which rows tie in a listing. 16 KiB pages for new budgets made the
// long listing, the search and the fresh balances slower (BM_ListAll 1.99 s
// against 0.98 s, under load), so new budgets keep 4 KiB pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/repository/savepoint.h"
#include "database/sqlite.h"

namespace vk::database::repository {

// Rows written per row already stored from which the rebuild is taken, and
// the fewest rows for which it is considered at all. Measured on this
// machine class (bench/import_backup_bench.cpp, BM_BulkInsertShare,
// BM_ImportCsvIntoFullAccount, BM_BackupRestoreIntoEmptyFolder;
// bench/categorize_bench.cpp): inserts of 2.5 % to 50 % of a table of
// 200,000 rows, a restore of 100,000 rows into an empty table and a category
// write over 93 % of the table were all slower through the rebuild (which
// reads the whole table once per index) than row by row. So the rule as
// shipped never takes it; the path stays for a machine or a table where it
// measures faster.
inline constexpr double kBulkInsertShare = std::numeric_limits<double>::infinity();
inline constexpr double kBulkUpdateShare = std::numeric_limits<double>::infinity();
inline constexpr size_t kBulkMinimumRows = 20'000;

// The rule expect_rows() applies. Tests and benchmarks replace it to take
// one path or the other whatever the size; it is process-wide, so set it
// only while no bulk write runs.
struct BulkRule {
  double insert_share = kBulkInsertShare;  // rows written per row stored
  double update_share = kBulkUpdateShare;  // the same for a write of one column
  size_t minimum_rows = kBulkMinimumRows;
};
void set_bulk_rule(BulkRule rule);

// Whether writing `rows` rows into a table that holds about `stored` rows
// (inserts, or updates of one column) is done faster with the indexes
// rebuilt afterwards, by the rule in force.
bool bulk_worth_it(size_t rows, size_t stored, bool one_column = false);
// Whether `rows` rows could be worth it in a table of any size.
bool bulk_possible(size_t rows);

class BulkWrite {
 public:
  BulkWrite(Connection& connection, const char* name);
  BulkWrite(const BulkWrite&) = delete;
  BulkWrite& operator=(const BulkWrite&) = delete;
  ~BulkWrite();

  // `rows` rows are about to be written. `column`: the write changes only
  // this column of existing rows, so only indexes over it are touched; empty
  // for inserts, which touch every index. Drops the indexes when that pays
  // (see above). Call at most once, before the writes.
  void expect_rows(size_t rows, std::string_view column = {});
  // Drops the indexes whatever the share (for measuring the rule above).
  void drop_indexes(std::string_view column = {});
  // Whether the indexes are to be rebuilt by commit().
  bool rebuilding() const { return !dropped_.empty(); }

  // Drops the trigger `name` of the table for the unit's writes, which then
  // do its work themselves; commit() makes it again from its stored
  // definition. False (and nothing dropped) when there is no such trigger.
  bool suspend_trigger(std::string_view name);

  // Rebuilds what was dropped, then releases the savepoint. On failure
  // everything since the constructor is rolled back and the error thrown.
  void commit();

 private:
  struct Index {
    std::string name;
    std::string sql;
  };
  void give_back_cache() noexcept;

  Connection& connection_;
  std::optional<int64_t> previous_cache_;
  Savepoint unit_;
  std::vector<Index> dropped_;
  std::vector<Index> suspended_;
};

}  // namespace vk::database::repository
