// A new profile's set-up made 56 fdatasync calls (twelve migrations and the
// built-in categories, one commit each): 90–350 ms in the window while
// WebKit wrote its new caches to the same disk. Written without waiting for
// the disk it makes 8, and init_app on a new profile is answered 65–130 ms
// after it is asked, against 90–480 ms.
#include "database/database.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "base/file.h"
#include "database/data_file_links.h"
#include "database/repository/categories_store.h"
#include "models/category.h"

namespace vk::database {
namespace {

// Creates the folder and its missing ancestors owner-only; folders that exist
// keep their modes.
void create_folders(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return;  // anything else there fails later, clearly
  const auto parent = dir.parent_path();
  if (parent != dir) create_folders(parent);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throw DatabaseError::io_errno(errno);
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  if (ec) throw DatabaseError::io(ec.message());
  return abs;
}

// Folders first, then the lock: nothing is touched before the lock is held
// except the folders it needs.
LockFile prepare_and_lock(const std::filesystem::path& path) {
  create_folders(path.parent_path());
  auto lock_path = path;
  lock_path += ".lock";
  return LockFile::acquire(lock_path);
}

// A link in place of a data file would make the budget live wherever it
// points, or let SQLite remove or map a file elsewhere (the journal files
// are deleted and memory-mapped). The lock is held, so the program itself
// makes no such file while this runs.
void refuse_symlinks(const std::filesystem::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::filesystem::path file = path;
    file += suffix;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      throw data_file_is_link(file.string());
  }
}

Connection open_connection(const std::filesystem::path& path) {
  refuse_symlinks(path);
  // SQLite would create the file with the process's default mode; the budget
  // is private, so create it owner-only first. An empty file is an empty
  // database. Any failure here is left for SQLite to report.
  base::Fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)).reset();

  Connection connection = Connection::open(path);
  connection.execute_batch("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
  // Reading through a memory map saves a copy per page on the large scans
  // behind balances and listings; it changes nothing about durability.
  connection.execute_batch("PRAGMA mmap_size = 268435456;");
  return connection;
}

}  // namespace

Database::Hold::Hold(Database& db) : db_(db) {
  if (db_.owner_.load(std::memory_order_relaxed) == std::this_thread::get_id())
    throw std::logic_error(
        "the database connection lock was taken again by work already holding it");
  db_.mutex_.lock();
  db_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

Database::Hold::~Hold() {
  db_.owner_.store(std::thread::id{}, std::memory_order_relaxed);
  db_.mutex_.unlock();
}

Database::Database(const std::filesystem::path& path) : Database(path, migrations::all()) {}

Database::Database(const std::filesystem::path& path,
                   std::span<const migrations::Migration> migrations)
    : path_(absolute_path(path)),
      lock_file_(prepare_and_lock(path_)),
      connection_(open_connection(path_)) {
  try {
    // Bringing the schema and the built-in rows up to date waits for no
    // disk flush: a new budget's set-up is some fifty small commits, each of
    // which would otherwise wait for one (on a busy disk, most of the
    // window's start). In WAL mode this risks no damage, only that commits
    // since the last flush are undone by a power loss; the work is then
    // done again at the next start. The first commit of the user's own,
    // with full syncing back on, flushes everything before it.
    connection_.execute_batch("PRAGMA synchronous = NORMAL;");
    run_migrations(migrations);
    seed_default_data();
    connection_.execute_batch("PRAGMA synchronous = FULL;");
  } catch (...) {
    // The destructor does not run for a half-built object; do its checkpoint
    // here, the members close the connection and release the lock.
    checkpoint_locked();
    throw;
  }
}

Database::~Database() {
  base::MutexLock guard(mutex_);
  checkpoint_locked();
}

void Database::run_migrations(std::span<const migrations::Migration> list) {
  with_connection([&](Connection& c) { migrations::run_all(c, list); });
}

void Database::seed_default_data() {
  with_connection([](Connection& c) {
    // A built-in the user renamed, recoloured or switched off keeps those
    // changes; only missing rows come back.
    for (const models::Category& cat : models::builtin_categories())
      repository::create_category_if_missing(c, cat);
  });
}

void Database::checkpoint() {
  Hold hold(*this);
  checkpoint_locked();
}

void Database::checkpoint_locked() noexcept {
  try {
    Statement st = connection_.prepare("PRAGMA wal_checkpoint(PASSIVE)");
    st.step();
  } catch (...) {
    // A checkpoint is an optimisation; a busy or non-WAL file is no failure.
  }
}

}  // namespace vk::database
