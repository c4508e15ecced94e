#include "database/repository/category_assignment.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "database/repository/bulk_write.h"
#include "database/repository/savepoint.h"
#include "models/timestamp.h"

namespace vk::database::repository {

namespace {

class Writer {
 public:
  // raises_version: the statement raises row_version itself, for writes
  // made while the table's row-version trigger is suspended.
  explicit Writer(Connection& connection, bool raises_version = false)
      : statement_(connection.prepare(
            raises_version ? "UPDATE transactions SET category_id = ?1, updated_at = ?2, "
                             "row_version = row_version + 1 WHERE id = ?3"
                           : "UPDATE transactions SET category_id = ?1, updated_at = ?2 "
                             "WHERE id = ?3")) {}

  // False when the statement failed; the row is then as it was.
  bool write(const CategoryAssignment& a) noexcept {
    try {
      statement_.reset();
      statement_.bind(1, a.category_id).bind(2, models::Timestamp::now()).bind(3, a.transaction_id);
      statement_.run();
      return true;
    } catch (...) {
      return false;
    }
  }

 private:
  Statement statement_;
};

// One unit, assignments[begin, begin + count), inside a savepoint: true when
// it was committed, with its flags in `written`; false when nothing of it is
// kept (its flags are then meaningless).
bool write_unit(Connection& connection, Writer& writer,
                std::span<const CategoryAssignment> assignments, size_t begin, size_t count,
                std::vector<bool>& written) {
  try {
    Savepoint savepoint(connection, "write_categories");
    for (size_t i = begin; i < begin + count; ++i) {
      written[i] = writer.write(assignments[i]);
      // Back in autocommit mode: SQLite rolled the whole unit back.
      if (!written[i] && sqlite3_get_autocommit(connection.raw()) != 0) return false;
    }
    savepoint.release();
    return true;
  } catch (...) {
    return false;
  }
}

// The whole write as one unit through the store's bulk path, with the
// category index built once at the end; nullopt when the write is too
// small for it, or when the unit failed as a whole (nothing of it is kept).
// The row-version trigger is suspended meanwhile and each update raises the
// version itself, as the trigger would (one more than before): the
// trigger's second update of every row would cost as much as the first.
std::optional<std::vector<bool>> write_in_bulk(Connection& connection,
                                               std::span<const CategoryAssignment> assignments) {
  if (!bulk_possible(assignments.size())) return std::nullopt;
  try {
    BulkWrite bulk(connection, "write_categories_bulk");
    bulk.expect_rows(assignments.size(), "category_id");
    if (!bulk.rebuilding()) return std::nullopt;
    Writer writer(connection, bulk.suspend_trigger("trg_transactions_row_version"));
    std::vector<bool> written(assignments.size(), false);
    for (size_t i = 0; i < assignments.size(); ++i) {
      written[i] = writer.write(assignments[i]);
      // Back in autocommit mode: SQLite rolled the whole unit back.
      if (!written[i] && sqlite3_get_autocommit(connection.raw()) != 0) return std::nullopt;
    }
    bulk.commit();
    return written;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::vector<bool> write_transaction_categories(Connection& connection,
                                               std::span<const CategoryAssignment> assignments) {
  std::vector<bool> written(assignments.size(), false);
  if (assignments.empty()) return written;
  std::optional<Writer> writer;
  try {
    writer.emplace(connection);
  } catch (...) {
    return written;
  }
  if (auto bulk = write_in_bulk(connection, assignments)) return std::move(*bulk);
  for (size_t begin = 0; begin < assignments.size(); begin += kCategoryWriteUnit) {
    const size_t count = std::min(kCategoryWriteUnit, assignments.size() - begin);
    if (write_unit(connection, *writer, assignments, begin, count, written)) continue;
    for (size_t i = begin; i < begin + count; ++i) written[i] = writer->write(assignments[i]);
  }
  return written;
}

}  // namespace vk::database::repository
