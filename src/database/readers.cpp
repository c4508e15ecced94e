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

size_t Readers::threads() { return std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8); }

Readers::Borrowed::Borrowed(Readers& readers) : readers_(readers) {
  {
    std::lock_guard lock(readers_.mutex_);
    if (!readers_.idle_.empty()) {
      connection_.emplace(std::move(readers_.idle_.back()));
      readers_.idle_.pop_back();
    }
  }
  if (!connection_) {
    connection_.emplace(Connection::open_read_only(readers_.file_));
    // As the connection itself reads: through a memory map.
    connection_->execute_batch("PRAGMA mmap_size = 268435456;");
  }
}

Readers::Borrowed::~Borrowed() {
  std::lock_guard lock(readers_.mutex_);
  try {
    readers_.idle_.push_back(std::move(*connection_));
  } catch (...) {
    // No room to keep it: it closes here.
  }
}

}  // namespace vk::database
