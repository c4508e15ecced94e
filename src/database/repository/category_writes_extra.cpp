#include "database/repository/category_writes_extra.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include "database/repository/savepoint.h"
#include "models/timestamp.h"

namespace vk::database::repository {

namespace {

class Writer {
 public:
  explicit Writer(Connection& connection)
      : statement_(connection.prepare(
            "UPDATE transactions SET category_id = ?1, updated_at = ?2 WHERE id = ?3")) {}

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
  for (size_t begin = 0; begin < assignments.size(); begin += kCategoryWriteUnit) {
    const size_t count = std::min(kCategoryWriteUnit, assignments.size() - begin);
    if (write_unit(connection, *writer, assignments, begin, count, written)) continue;
    for (size_t i = begin; i < begin + count; ++i) written[i] = writer->write(assignments[i]);
  }
  return written;
}

}  // namespace vk::database::repository
