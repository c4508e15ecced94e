#include "database/repository/transaction_listing.h"

#include <algorithm>
#include <cstdint>
#include <string>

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
    Key k{};
    k.position = static_cast<uint32_t>(position);
    const std::string_view date = raw::text(st, C.at("date")).value_or("");
    k.date_at = static_cast<uint32_t>(texts_.size());
    k.date_len = static_cast<uint32_t>(date.size());
    texts_.append(date);
    if (auto created = raw::text(st, C.at("created_at"))) {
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
  if (!matches.narrows()) {
    // Every row in the range is kept: count them first (the count reads
    // only an index) so the list is built without being moved as it grows.
    Statement count = connection.prepare("SELECT COUNT(*) FROM transactions" + where);
    bind_dates(count);
    if (count.step()) {
      kept.reserve(static_cast<size_t>(count.column_int64(0)));
      base::advise_huge_pages(kept.data(), kept.capacity() * sizeof(Transaction));
    }
  }
  Statement st = connection.prepare(sql);
  bind_dates(st);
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
