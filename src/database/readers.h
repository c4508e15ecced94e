// Read-only connections to the file behind a connection, for long reads
// shared out over several threads.
//
// They see what the connection sees only while it has no transaction open
// (its own changes would be missing) and nothing else writes: the caller
// holds the connection lock, and the budget's lock file keeps other
// processes out. Readers::of checks the first and answers nullptr when the
// read must stay on the connection.
//
// Reads that scan most of the table are shared out this way: the report
// listing of all 100,000 rows takes 28.9–32.4 ms in parts against 97–121 ms
// in one piece, the balances' fresh pass 15.5–17.6 ms against 26.5–37.4 ms.
//
// A reader maps the whole file for itself while it is borrowed and gives
// the map back when it returns to the pool. Pooled readers that kept their
// maps had each page counted once per map it lay in: 354.5 MiB in nine maps
// of one 50 MiB budget after three rounds of the screens' reads, the
// process's mapped files 256.6 MiB after one round and 453.4 MiB after six.
// With a reader mapping the file again on each borrow, the mapped files stay
// at 65–67 MiB, and a round of reads takes no visibly longer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "base/parallel_parts.h"
#include "database/sqlite.h"

namespace vk::database {

class Readers {
 public:
  // The pool kept on the connection (made on first use), or nullptr while
  // it has a transaction open or when its database has no file.
  static std::shared_ptr<Readers> of(Connection& connection);

  explicit Readers(std::string file) : file_(std::move(file)) {}

  // A reader for one thread; it goes back to the pool when dropped.
  class Borrowed {
   public:
    explicit Borrowed(Readers& readers);
    ~Borrowed();
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Connection& operator*() { return *connection_; }

   private:
    Readers& readers_;
    std::optional<Connection> connection_;
  };

  // Runs work(reader, part) for every part in [0, parts), on up to
  // `threads` threads counting the caller's, each thread taking the next
  // part not yet taken, with a reader of its own. False when any run threw
  // (the parts after it may then be left undone): the caller does the read
  // on its own connection instead, where a failure shows as it would.
  template <class Work>
  bool share_out(size_t parts, size_t threads, const Work& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    base::run_on_threads(std::min(threads, parts), [&] {
      try {
        Borrowed reader(*this);
        for (size_t i = next++; i < parts && !failed; i = next++) work(*reader, i);
      } catch (...) {
        failed = true;
      }
    });
    return !failed;
  }

  // Threads worth using for shared-out reads on this machine.
  static size_t threads();

  // The transactions' rowids, lowest first, cut into ranges of about
  // rows_per_part (at most max_parts of them) that together cover them all;
  // empty when that makes fewer than two.
  struct RowidRange {
    int64_t low, high;
  };
  static std::vector<RowidRange> transaction_ranges(Connection& connection, uint64_t rows_per_part,
                                                    uint64_t max_parts);

 private:
  std::string file_;
  base::Mutex mutex_;
  std::vector<Connection> idle_ VK_GUARDED_BY(mutex_);
};

}  // namespace vk::database
