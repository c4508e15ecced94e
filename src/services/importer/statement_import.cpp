// A large import's reply is written as its rows are stored. A row waits as
// what was read of it (PendingRow, about 100 bytes, where its Transaction
// took about 700 with its own copies of the ids, the description and the
// timestamps); its Transaction is made as it is stored, its text written into
// the reply then, and the row dropped. When every row's record was made into
// a JSON tree on a second thread while the rows were stored (about 2 KiB of
// tree a row), a 100,000-row import of a 4.47 MiB CSV file peaked at
// 306.6 MiB, 68.6 times the file; written as it goes, at 129.0 MiB, 28.9
// times, most of it the reply's text and the bulk write's page cache. The
// window's form lays the rows out as columns, so on that road the rows are
// kept to the end and written at once.
#include "services/importer/statement_import.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/parallel_parts.h"
#include "database/readers.h"
#include "database/repository/accounts_store.h"
#include "database/repository/bulk_write.h"
#include "database/repository/categories_store.h"
#include "database/repository/savepoint.h"
#include "database/repository/transaction_inserter.h"
#include "database/repository/transactions_store.h"
#include "models/record_id.h"
#include "models/transaction_list.h"
#include "models/written_json.h"
#include "services/categorizer.h"
#include "services/importer/import_error.h"
#include "services/importer/row_parser.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

// Runs work(begin, end) over [0, n) in contiguous slices, on up to eight
// threads counting the caller's; small inputs stay on the caller's thread.
// Every slice has ended when this returns; the first failure of a slice (in
// slice order) is then rethrown.
template <class F>
void for_slices(size_t n, const F& work) {
  constexpr size_t kMinSlice = 4096;
  const size_t threads = std::min(base::parallel_threads(), std::max<size_t>(1, n / kMinSlice));
  if (threads <= 1) {
    work(size_t{0}, n);
    return;
  }
  const size_t step = (n + threads - 1) / threads;
  base::run_in_parts(threads, threads,
                     [&](size_t k) { work(std::min(n, k * step), std::min(n, (k + 1) * step)); });
}

// A row to create, as the import holds it until the row is stored: what
// was read of it and the number of its category. Its Transaction (about
// ten times the size, with its own copies of the account id, the
// description and the timestamps) is made only as it is stored.
struct PendingRow {
  static constexpr uint32_t kNoCategory = UINT32_MAX;
  static constexpr uint32_t kAskAgain = UINT32_MAX - 1;  // a category no rule names
  size_t raw = 0;                                        // its row in the statement
  uint32_t category = kNoCategory;                       // in CategoryIds::ids
  ParsedRow parsed;
};

// The category ids the stored rules name, each once.
class CategoryIds {
 public:
  explicit CategoryIds(const std::vector<models::CategoryRule>& rules) {
    for (const auto& r : rules)
      if (index_.try_emplace(r.category_id, static_cast<uint32_t>(ids_.size())).second)
        ids_.push_back(r.category_id);
  }
  uint32_t number_of(const std::optional<std::string>& id) const {
    if (!id) return PendingRow::kNoCategory;
    auto it = index_.find(*id);
    return it == index_.end() ? PendingRow::kAskAgain : it->second;
  }
  const std::string& id(uint32_t number) const { return ids_[number]; }

 private:
  std::vector<std::string> ids_;
  std::unordered_map<std::string, uint32_t> index_;
};

// For each row in [begin, end), whether the account already holds its
// identity. Each look-up outside a transaction would open and close a read
// transaction of its own; the caller keeps one open around them.
void find_known(database::Connection& connection, const std::string& account_id,
                const std::vector<PendingRow>& rows, size_t begin, size_t end,
                std::vector<char>& known) {
  database::repository::AccountImportKeys identities(connection, account_id);
  for (size_t i = begin; i < end; ++i) known[i] = identities.contains(rows[i].parsed.identity);
}

// The same for every row, on several threads through readers of the
// connection (which has written nothing of the import yet), or nullopt
// when the look-ups are better made on the connection itself.
std::optional<std::vector<char>> find_known_shared(database::Connection& connection,
                                                   const std::string& account_id,
                                                   const std::vector<PendingRow>& rows) {
  constexpr size_t kPart = 4096;
  const size_t parts = (rows.size() + kPart - 1) / kPart;
  const size_t threads = database::Readers::threads();
  if (parts < 2 || threads < 2) return std::nullopt;
  const auto readers = database::Readers::of(connection);
  if (!readers) return std::nullopt;
  std::vector<char> known(rows.size(), 0);
  const bool done =
      readers->share_out(parts, threads, [&](database::Connection& reader, size_t part) {
        // One read transaction for the part (left unreleased: it wrote nothing).
        database::repository::Savepoint read(reader, "import_lookups");
        find_known(reader, account_id, rows, part * kPart,
                   std::min(rows.size(), (part + 1) * kPart), known);
      });
  if (!done) return std::nullopt;
  return known;
}

// " (line 7)": where a failed row stands, so the user can find it in the
// file; empty when the reader did not say.
std::string place_suffix(const RawRows& rows, size_t i) {
  std::string place = rows.place_text(i);
  return place.empty() ? place : " (" + place + ")";
}

// Every row parsed, in file order: the rows that parsed, and one error text
// per row that did not. The rows are read in parallel.
void parse_rows(const RawRows& rows, std::string_view date_format, std::vector<PendingRow>& parsed,
                std::vector<std::string>& errors) {
  std::vector<std::optional<ParsedRow>> read(rows.size());
  std::vector<std::string> failed(rows.size());
  // A statement's dates are read in one day/month order: the preferred one
  // unless some dates do not read in it and more of them read in the other.
  auto parse_all = [&](DateOrder order) {
    for_slices(rows.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        try {
          read[i] = parse_row(rows[i], date_format, order);
          failed[i].clear();
        } catch (const ImportError& e) {
          read[i].reset();
          failed[i] = std::string("Row error: ") + e.what();
          // A reason the reader gave names its place already.
          if (!rows[i].reader_error) failed[i] += place_suffix(rows, i);
        }
      }
    });
  };
  // Rows of [0, n) whose date reads in the order, counted in parallel.
  auto dates_read = [&](DateOrder order) {
    std::atomic<size_t> total{0};
    for_slices(rows.size(), [&](size_t begin, size_t end) {
      size_t n = 0;
      for (size_t i = begin; i < end; ++i)
        if (!rows[i].reader_error &&
            parse_statement_date(text::trim(rows[i].date), date_format, order))
          ++n;
      total += n;
    });
    return total.load();
  };
  const DateOrder preferred = preferred_date_order(date_format);
  parse_all(preferred);
  if (std::any_of(failed.begin(), failed.end(), [](const auto& f) { return !f.empty(); })) {
    const DateOrder other =
        preferred == DateOrder::MonthFirst ? DateOrder::DayFirst : DateOrder::MonthFirst;
    if (dates_read(other) > dates_read(preferred)) parse_all(other);
  }
  parsed.reserve(static_cast<size_t>(
      std::count_if(read.begin(), read.end(), [](const auto& r) { return r.has_value(); })));
  for (size_t i = 0; i < rows.size(); ++i) {
    if (read[i])
      parsed.push_back(PendingRow{i, PendingRow::kNoCategory, std::move(*read[i])});
    else
      errors.push_back(std::move(failed[i]));
  }
}

// The open import: the rows to create (categorised, not yet stored) inside
// the open savepoint, and the result so far (skipped duplicates, errors).
struct OpenImport {
  OpenImport(database::Connection& connection, const RawRows& raw, const std::string& account,
             std::string_view date_format)
      : rows(raw), account_id(account) {
    std::vector<models::CategoryRule> rules = database::repository::get_category_rules(connection);
    categories.emplace(rules);
    categorizer.emplace(std::move(rules));
    parse_rows(rows, date_format, pending, result.errors);
    disambiguate_import_ids(pending.size(),
                            [&](size_t i) -> std::string& { return pending[i].parsed.identity; });

    // Identities are unique within the import, so no row of it can make a
    // later one a duplicate: every check can come before the first insert.
    std::optional<std::vector<char>> shared = find_known_shared(connection, account_id, pending);
    unit.emplace(connection, "import_rows");
    std::vector<char> known;
    if (shared) {
      known = std::move(*shared);
    } else {
      known.assign(pending.size(), 0);
      find_known(connection, account_id, pending, 0, pending.size(), known);
    }
    size_t kept = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
      if (known[i]) {
        ++result.skipped_duplicates;
        continue;
      }
      if (kept != i) pending[kept] = std::move(pending[i]);
      ++kept;
    }
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(kept), pending.end());
    for_slices(pending.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        pending[i].category = categories->number_of(
            categorizer->categorize(rows[pending[i].raw].description, std::nullopt));
    });
  }

  // Creates the rows in order, each handed to `created` once stored, and
  // commits them as one unit (a large import through the store's bulk
  // path). A row after which the account's balance could no longer be read
  // is not stored but becomes a row error, and the rows after it are
  // checked against the balance without it.
  template <class Created>
  void store(database::Connection& connection, Created&& created) {
    constexpr size_t kIdsAtOnce = 4096;
    unit->expect_rows(pending.size());
    database::repository::BalanceGuard balances(connection);
    database::repository::TransactionInserter inserter(connection);
    std::vector<std::string> ids;
    size_t next_id = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
      PendingRow& p = pending[i];
      if (next_id == ids.size()) {
        // Ids are drawn many at once, and in file order.
        ids = models::new_record_ids(std::min(kIdsAtOnce, pending.size() - i));
        next_id = 0;
      }
      models::Transaction t =
          make_transaction(std::move(p.parsed), rows[p.raw], account_id, std::move(ids[next_id++]));
      if (p.category == PendingRow::kAskAgain)
        t.category_id = categorizer->categorize(t);
      else if (p.category != PendingRow::kNoCategory)
        t.category_id = categories->id(p.category);
      try {
        balances.check(t);
      } catch (const database::DatabaseError& e) {
        result.errors.push_back(std::string("Row error: ") + e.what() + ": " +
                                t.amount.to_string() + place_suffix(rows, p.raw));
        continue;
      }
      balances.count(t);
      inserter.insert(t);
      created(std::move(t));
    }
    std::vector<PendingRow>().swap(pending);
    unit->commit();
  }

  const RawRows& rows;
  const std::string& account_id;
  std::optional<CategoryIds> categories;
  std::optional<Categorizer> categorizer;
  std::vector<PendingRow> pending;
  std::optional<database::repository::BulkWrite> unit;
  ImportResult result;
};

}  // namespace

ImportResult import_rows(database::Connection& connection, const RawRows& rows,
                         const std::string& account_id, std::string_view date_format) {
  OpenImport open(connection, rows, account_id, date_format);
  open.result.imported.reserve(open.pending.size());
  open.store(connection,
             [&](models::Transaction&& t) { open.result.imported.push_back(std::move(t)); });
  return std::move(open.result);
}

models::OrderedJson import_rows_reply(database::Connection& connection, const RawRows& rows,
                                      const std::string& account_id, std::string_view date_format,
                                      models::WrittenForms forms) {
  OpenImport open(connection, rows, account_id, date_format);
  models::OrderedJson imported;
  if (forms == models::WrittenForms::Plain) {
    // Each row's text is written as it is stored and the row dropped, so the
    // reply's text is the one large thing held.
    models::PlainTransactionsWriter writer(models::KeyOrder::Declared, open.pending.size());
    open.store(connection, [&](models::Transaction&& t) { writer.add(t); });
    imported = writer.take();
  } else {
    // The window's form lays the rows out as columns: it is written from
    // all of them at once.
    open.result.imported.reserve(open.pending.size());
    open.store(connection,
               [&](models::Transaction&& t) { open.result.imported.push_back(std::move(t)); });
    imported =
        models::written_transactions(open.result.imported, models::KeyOrder::Declared, forms);
  }
  // The other members as the record codec writes them, then the rows in
  // the place the codec gives "imported".
  open.result.imported.clear();
  open.result.imported.shrink_to_fit();
  models::OrderedJson reply = models::encode(open.result);
  reply["imported"] = std::move(imported);
  return reply;
}

}  // namespace vk::services::importer
