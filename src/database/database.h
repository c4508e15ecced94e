// Database: the one handle to the budget's store.
//
// It owns one SQLite connection behind one mutex (the connection lock) and
// the lock file that keeps a second instance away. Opening (the constructor):
//   1. creates the missing folders of the path owner-only (0700);
//   2. takes the lock file <path>.lock (LockFile): held elsewhere, in this
//      process or another, is DatabaseError::AlreadyOpen;
//   3. opens the file by its absolute path (creating it owner-only, 0600),
//      switches foreign keys on and the journal to WAL;
//   4. runs the migrations and seeds the built-in categories that are
//      missing (existing rows, edited or not, are left as they are).
// Folder and file failures are DatabaseError::Io, SQLite's are ::Sqlite. Any
// failure releases everything taken so far.
//
// All work on the connection goes through with_connection, which holds the
// connection lock for the whole of one piece of work; nothing is wrapped in
// a transaction by the handle. The lock is not re-entrant: calling
// with_connection or checkpoint from work already running under it on the
// same thread is a programming error and throws std::logic_error (it would
// otherwise deadlock).
//
// Destruction runs a passive checkpoint, closes the connection and releases
// the lock file.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/mutex.h"
#include "database/database_error.h"
#include "database/lock_file.h"
#include "database/migrations.h"
#include "database/sqlite.h"

namespace vk::database {

class Database {
 public:
  explicit Database(const std::filesystem::path& path);
  // Opens with the given migrations in place of the program's own (for
  // building older databases and for trying failures).
  Database(const std::filesystem::path& path, std::span<const migrations::Migration> migrations);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs work(Connection&) under the connection lock and returns its result
  // (or lets its exception through, after releasing the lock).
  template <class F>
  std::invoke_result_t<F, Connection&> with_connection(F&& work) {
    Hold hold(*this);
    return std::invoke(std::forward<F>(work), connection_);
  }

  // A passive WAL checkpoint under the connection lock: folds what it can of
  // the log into the database file without waiting for anyone. Failures are
  // dropped.
  void checkpoint();

  // The database file's absolute path.
  const std::filesystem::path& path() const { return path_; }

 private:
  // Holds the connection lock for its life; taking it again on the thread
  // that holds it throws std::logic_error instead of deadlocking.
  class VK_SCOPED_CAPABILITY Hold {
   public:
    explicit Hold(Database& db) VK_ACQUIRE(db.mutex_);
    ~Hold() VK_RELEASE();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Database& db_;
  };

  void run_migrations(std::span<const migrations::Migration> migrations);
  void seed_default_data();
  void checkpoint_locked() noexcept VK_REQUIRES(mutex_);

  std::filesystem::path path_;
  LockFile lock_file_;
  Connection connection_ VK_GUARDED_BY(mutex_);
  base::Mutex mutex_;
  // The thread holding mutex_, to refuse a second take on it; read without
  // the lock (a thread only ever finds its own id there while it holds it).
  std::atomic<std::thread::id> owner_{};
};

}  // namespace vk::database
