#include "database/readers.h"

namespace vk::database {

std::shared_ptr<Readers> Readers::of(Connection& connection) {
  if (!connection.is_open() || sqlite3_get_autocommit(connection.raw()) == 0) return nullptr;
  std::string file = connection.file_name();
  if (file.empty()) return nullptr;
  auto& slot = connection.memo("readers");
  if (!slot) slot = std::make_shared<Readers>(std::move(file));
  return std::static_pointer_cast<Readers>(slot);
}

size_t Readers::threads() { return base::parallel_threads(); }

std::vector<Readers::RowidRange> Readers::transaction_ranges(Connection& connection,
                                                             uint64_t rows_per_part,
                                                             uint64_t max_parts) {
  int64_t low = 0, high = 0;
  {
    Statement edges = connection.prepare("SELECT MIN(rowid), MAX(rowid) FROM transactions");
    if (!edges.step() || edges.column_class(0) != StorageClass::Integer) return {};
    low = edges.column_int64(0);
    high = edges.column_int64(1);
  }
  const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1;
  const uint64_t parts = std::min(max_parts, span / std::max<uint64_t>(rows_per_part, 1));
  if (parts < 2) return {};
  const uint64_t step = span / parts;
  std::vector<RowidRange> out;
  out.reserve(parts);
  for (uint64_t i = 0; i < parts; ++i) {
    const auto from = static_cast<int64_t>(static_cast<uint64_t>(low) + i * step);
    const auto to =
        i + 1 == parts ? high : static_cast<int64_t>(static_cast<uint64_t>(from) + step - 1);
    out.push_back({from, to});
  }
  return out;
}

Readers::Borrowed::Borrowed(Readers& readers) : readers_(readers) {
  {
    base::MutexLock lock(readers_.mutex_);
    if (!readers_.idle_.empty()) {
      connection_.emplace(std::move(readers_.idle_.back()));
      readers_.idle_.pop_back();
    }
  }
  if (!connection_) connection_.emplace(Connection::open_read_only(readers_.file_));
  // As the connection itself reads: through a memory map, while it reads.
  connection_->execute_batch("PRAGMA mmap_size = 268435456;");
}

Readers::Borrowed::~Borrowed() {
  // An idle reader gives its map back. Each reader maps the whole file for
  // itself, so pooled readers kept their maps' pages in the process: a
  // 50 MiB budget read by eight of them counted 400 MiB more.
  try {
    connection_->execute_batch("PRAGMA mmap_size = 0;");
  } catch (...) {
    return;  // closed here, map and all
  }
  base::MutexLock lock(readers_.mutex_);
  try {
    readers_.idle_.push_back(std::move(*connection_));
  } catch (...) {
    // No room to keep it: it closes here.
  }
}

}  // namespace vk::database
