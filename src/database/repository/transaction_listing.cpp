#include "database/repository/transaction_listing.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "base/parallel_parts.h"
#include "base/process_tuning.h"
#include "base/utf8.h"
#include "database/repository/raw_columns.h"
#include "database/repository/record_columns.h"
#include "database/repository/transactions_store.h"

namespace vk::database::repository {
namespace {

using models::Transaction;
using models::TransactionFilter;

constexpr const auto& C = kTransactionColumns;

// The filter's in-memory conditions, with the search text folded once. The
// conditions on texts are tested on the row's stored bytes before the row is
// mapped, so a search maps only the rows it keeps; a row whose texts cannot
// be read fails to map either way, so the result is the same.
class Matcher {
 public:
  explicit Matcher(const TransactionFilter& f) : f_(f) {
    if (f.search_text && !f.search_text->empty()) needle_ = base::full_lower_case(*f.search_text);
  }

  // Whether any condition besides the date range is given.
  bool narrows() const {
    return f_.account_ids || f_.category_ids || needle_ || f_.transaction_types || f_.status ||
           f_.min_amount || f_.max_amount;
  }

  // account_ids, category_ids and search_text, on the stored texts of
  // account_id, category_id, description and payee.
  bool by_text(sqlite3_stmt* st) const {
    if (f_.account_ids) {
      auto account = raw::text(st, C.at("account_id"));
      if (!account || !listed(*f_.account_ids, *account)) return false;
    }
    if (f_.category_ids) {
      auto category = raw::text(st, C.at("category_id"));
      if (!category || !listed(*f_.category_ids, *category)) return false;
    }
    if (needle_) {
      auto description = raw::text(st, C.at("description"));
      if (description && base::full_lower_case(*description).find(*needle_) != std::string::npos)
        return true;
      auto payee = raw::text(st, C.at("payee"));
      return payee && base::full_lower_case(*payee).find(*needle_) != std::string::npos;
    }
    return true;
  }

  // transaction_types, status, min_amount and max_amount, on the mapped
  // values (the lenient readings of type, status and amount).
  bool by_value(const Transaction& t) const {
    if (f_.transaction_types && !listed(*f_.transaction_types, t.transaction_type)) return false;
    if (f_.status && !listed(*f_.status, t.status)) return false;
    if (f_.min_amount && t.amount < *f_.min_amount) return false;
    if (f_.max_amount && t.amount > *f_.max_amount) return false;
    return true;
  }

 private:
  template <class List, class T>
  static bool listed(const List& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
  }

  const TransactionFilter& f_;
  std::optional<std::string> needle_;
};

// The stored texts a row is ordered by, kept in one shared buffer so that
// taking a key costs no allocation. A mapped row always has a text date;
// created_at may be NULL, which SQLite orders below every text.
class SortKeys {
 public:
  struct Key {
    uint32_t date_at, date_len, created_at, created_len;
    bool has_created;
    uint32_t position;
  };

  void add(sqlite3_stmt* st, size_t position) {
    add(raw::text(st, C.at("date")), raw::text(st, C.at("created_at")), position);
  }

  void add(std::optional<std::string_view> stored_date,
           std::optional<std::string_view> stored_created, size_t position) {
    Key k{};
    k.position = static_cast<uint32_t>(position);
    const std::string_view date = stored_date.value_or("");
    k.date_at = static_cast<uint32_t>(texts_.size());
    k.date_len = static_cast<uint32_t>(date.size());
    texts_.append(date);
    if (auto created = stored_created) {
      k.has_created = true;
      k.created_at = static_cast<uint32_t>(texts_.size());
      k.created_len = static_cast<uint32_t>(created->size());
      texts_.append(*created);
    }
    keys_.push_back(k);
  }

  // Descending date, then descending created_at, in byte order as SQLite's
  // default collation compares; equal keys keep their reading order.
  bool newer_first(const Key& a, const Key& b) const {
    if (int c = view(a.date_at, a.date_len).compare(view(b.date_at, b.date_len)); c != 0)
      return c > 0;
    if (a.has_created != b.has_created) return a.has_created;
    if (a.has_created) {
      if (int c = view(a.created_at, a.created_len).compare(view(b.created_at, b.created_len));
          c != 0)
        return c > 0;
    }
    return a.position < b.position;
  }

  // The reading position of each place in the listing's order.
  std::vector<Key>& ordered() {
    auto less = [this](const Key& a, const Key& b) { return newer_first(a, b); };
    // Rows are read in the order they were stored, newest first, which
    // usually is the listing's order already.
    if (!std::is_sorted(keys_.begin(), keys_.end(), less))
      std::sort(keys_.begin(), keys_.end(), less);
    return keys_;
  }

 private:
  std::string_view view(uint32_t at, uint32_t len) const {
    return std::string_view(texts_).substr(at, len);
  }
  std::string texts_;
  std::vector<Key> keys_;
};

// Every row of a long listing, read as the statement steps on the caller's
// thread and mapped into records on the helpers' meanwhile: mapping a row
// (its texts copied, its amount, date and stamps parsed) costs about as much
// as stepping to it (a million rows: 1.0-1.2 s stepping and copying, 2.3 s
// both on one thread). The rows go over in parts of kPartRows;
// a part's records are moved into the listing, in reading order, as soon as
// it and every part before it are mapped, and the part is freed, so what is
// held besides the records is a few parts. Rows that cannot be mapped are
// left out, as on the one-thread road.
class ParallelMapping {
 public:
  static constexpr size_t kPartRows = 4096;

  ParallelMapping(Statement& st, std::vector<Transaction>& kept, SortKeys& keys)
      : st_(st), kept_(kept), keys_(keys) {}

  void run() {
    const auto caller = std::this_thread::get_id();
    base::run_on_threads(base::parallel_threads(), [&] {
      if (std::this_thread::get_id() == caller) produce();
      map_parts();
    });
    move_mapped();
    base::MutexLock hold(mu_);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Part {
    std::unique_ptr<raw::CapturedRows> rows;
    std::vector<Transaction> out;
    std::vector<uint8_t> mapped;
    bool done = false;  // under mu_
  };

  // Steps the statement to its end, handing each full part over.
  void produce() {
    constexpr int columns = C.read_count();
    try {
      size_t bytes = kPartRows * 256;
      auto rows = std::make_unique<raw::CapturedRows>(columns, kPartRows, bytes);
      while (st_.step()) {
        rows->add(st_.raw());
        if (rows->rows() == kPartRows) {
          bytes = std::max(bytes, rows->bytes() + rows->bytes() / 8);
          hand_over(std::move(rows));
          rows = std::make_unique<raw::CapturedRows>(columns, kPartRows, bytes);
        }
      }
      if (rows->rows() > 0) hand_over(std::move(rows));
    } catch (...) {
      fail();
    }
    base::MutexLock hold(mu_);
    stepped_ = true;
    ready_.notify_all();
  }

  void hand_over(std::unique_ptr<raw::CapturedRows> rows) {
    auto part = std::make_unique<Part>();
    part->rows = std::move(rows);
    base::MutexLock hold(mu_);
    parts_.push_back(std::move(part));
    ready_.notify_one();
  }

  // Maps parts until the statement has ended and every part is taken.
  void map_parts() {
    for (;;) {
      Part* part = nullptr;
      {
        base::MutexLock hold(mu_);
        ready_.wait(hold, [&]() VK_REQUIRES(mu_) { return stepped_ || next_ < parts_.size(); });
        if (next_ == parts_.size()) return;
        part = parts_[next_++].get();
      }
      map(*part);
      {
        base::MutexLock hold(mu_);
        part->done = true;
      }
      move_mapped();
    }
  }

  void map(Part& part) {
    const raw::CapturedRows& rows = *part.rows;
    try {
      part.out.resize(rows.rows());
      part.mapped.assign(rows.rows(), 0);
      for (size_t i = 0; i < rows.rows(); ++i) {
        try {
          part.out[i] = transaction_from_raw_row(raw::CapturedRow(rows, i));
          part.mapped[i] = 1;
        } catch (const DatabaseError&) {
          // not readable as a transaction: left out
        }
      }
    } catch (...) {
      part.mapped.assign(rows.rows(), 0);
      fail();
    }
  }

  // Moves the records of the mapped parts that follow the last part moved,
  // one thread at a time, and frees those parts.
  void move_mapped() {
    base::MutexLock moving(moving_mu_);
    for (;;) {
      std::unique_ptr<Part> part;
      {
        base::MutexLock hold(mu_);
        if (moved_ == parts_.size() || !parts_[moved_]->done) return;
        part = std::move(parts_[moved_++]);
      }
      try {
        for (size_t i = 0; i < part->out.size(); ++i) {
          if (!part->mapped[i]) continue;
          const raw::CapturedRow row(*part->rows, i);
          keys_.add(row.stored_text(C.at("date")), row.stored_text(C.at("created_at")),
                    kept_.size());
          kept_.push_back(std::move(part->out[i]));
        }
      } catch (...) {
        fail();
      }
    }
  }

  void fail() {
    base::MutexLock hold(mu_);
    if (!failure_) failure_ = std::current_exception();
  }

  Statement& st_;
  // Touched only in move_mapped, under moving_mu_.
  std::vector<Transaction>& kept_;
  SortKeys& keys_;
  base::Mutex moving_mu_;
  base::Mutex mu_;
  base::CondVar ready_;
  // A part is taken for mapping at next_ and for moving at moved_; a taken
  // part is worked on outside mu_ by the one thread that took it.
  std::vector<std::unique_ptr<Part>> parts_ VK_GUARDED_BY(mu_);
  size_t next_ VK_GUARDED_BY(mu_) = 0;
  size_t moved_ VK_GUARDED_BY(mu_) = 0;
  bool stepped_ VK_GUARDED_BY(mu_) = false;
  std::exception_ptr failure_ VK_GUARDED_BY(mu_);
};

// Rows from which a listing of every row in its range is worth mapping on
// several threads.
constexpr int64_t kParallelRows = 20000;

}  // namespace

std::vector<Transaction> get_transactions(Connection& connection, const TransactionFilter& filter) {
  // Only the date range goes to SQLite, whose date index serves it. The
  // listing's order (date, then created_at, both descending, as stored
  // text) is made here from small keys: SQLite's sorter would copy every
  // column of every row. SQLite is only asked for an order it can give
  // without sorting (the date index backwards, or the table backwards),
  // which is usually the final order already.
  std::string where;
  if (filter.start_date && filter.end_date)
    where = " WHERE date >= ?1 AND date <= ?2";
  else if (filter.start_date)
    where = " WHERE date >= ?1";
  else if (filter.end_date)
    where = " WHERE date <= ?1";
  const std::string sql =
      C.select(where + (where.empty() ? " ORDER BY rowid DESC" : " ORDER BY date DESC"));

  const Matcher matches(filter);
  std::vector<Transaction> kept;
  SortKeys keys;
  auto bind_dates = [&](Statement& st) {
    int index = 0;
    if (filter.start_date) st.bind(++index, *filter.start_date);
    if (filter.end_date) st.bind(++index, *filter.end_date);
  };
  int64_t rows = 0;
  if (!matches.narrows()) {
    // Every row in the range is kept: count them first (the count reads
    // only an index) so the list is built without being moved as it grows.
    Statement count = connection.prepare("SELECT COUNT(*) FROM transactions" + where);
    bind_dates(count);
    if (count.step()) {
      rows = count.column_int64(0);
      kept.reserve(static_cast<size_t>(rows));
      base::advise_huge_pages(kept.data(), kept.capacity() * sizeof(Transaction));
    }
  }
  Statement st = connection.prepare(sql);
  bind_dates(st);
  if (rows >= kParallelRows && base::parallel_threads() > 1) {
    ParallelMapping(st, kept, keys).run();
  } else {
    while (st.step()) {
      if (!matches.by_text(st.raw())) continue;
      Transaction t;
      try {
        t = transaction_from_raw_row(raw::RawRow(st.raw()));
      } catch (const DatabaseError&) {
        continue;  // not readable as a transaction: left out
      }
      if (!matches.by_value(t)) continue;
      keys.add(st.raw(), kept.size());
      kept.push_back(std::move(t));
    }
  }

  // Put the records in order in place, one cycle of the permutation at a
  // time (a second vector would double the memory of a full listing).
  const auto& order = keys.ordered();
  std::vector<bool> placed(kept.size(), false);
  for (size_t start = 0; start < kept.size(); ++start) {
    if (placed[start]) continue;
    placed[start] = true;
    if (order[start].position == start) continue;
    Transaction held = std::move(kept[start]);
    size_t at = start;
    for (;;) {
      const size_t from = order[at].position;
      if (from == start) break;
      kept[at] = std::move(kept[from]);
      placed[from] = true;
      at = from;
    }
    kept[at] = std::move(held);
  }
  return kept;
}

}  // namespace vk::database::repository
