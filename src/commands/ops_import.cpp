#include "commands/ops_import.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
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
#include "services/categorizer.h"
#include "services/importer/import_error.h"
#include "services/importer/row_parser.h"
#include "services/importer/text.h"

namespace vk::commands {

namespace {

namespace importer = services::importer;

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

// For each row in [begin, end), whether the account already holds its
// identity. Each look-up outside a transaction would open and close a read
// transaction of its own; the caller keeps one open around them.
void find_known(database::Connection& connection, const std::string& account_id,
                const std::vector<models::Transaction>& rows, size_t begin, size_t end,
                std::vector<char>& known) {
  database::repository::AccountImportKeys identities(connection, account_id);
  for (size_t i = begin; i < end; ++i)
    known[i] = rows[i].imported_id && identities.contains(*rows[i].imported_id);
}

// The same for every row, on several threads through readers of the
// connection (which has written nothing of the import yet), or nullopt
// when the look-ups are better made on the connection itself.
std::optional<std::vector<char>> find_known_shared(database::Connection& connection,
                                                   const std::string& account_id,
                                                   const std::vector<models::Transaction>& rows) {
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

// Every row parsed, in file order: the transactions, and one error text per
// row that did not parse. The rows are read in parallel; ids and timestamps
// are drawn afterwards, row after row.
void parse_rows(const importer::RawRows& rows, const std::string& account_id,
                std::string_view date_format, std::vector<models::Transaction>& parsed,
                std::vector<std::string>& errors) {
  std::vector<std::optional<importer::ParsedRow>> read(rows.size());
  std::vector<std::string> failed(rows.size());
  // A statement's dates are read in one day/month order: the preferred one
  // unless some dates do not read in it and more of them read in the other.
  auto parse_all = [&](importer::DateOrder order) {
    for_slices(rows.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        try {
          read[i] = importer::parse_row(rows[i], date_format, order);
          failed[i].clear();
        } catch (const importer::ImportError& e) {
          read[i].reset();
          failed[i] = std::string("Row error: ") + e.what();
        }
      }
    });
  };
  // Rows of [0, n) whose date reads in the order, counted in parallel.
  auto dates_read = [&](importer::DateOrder order) {
    std::atomic<size_t> total{0};
    for_slices(rows.size(), [&](size_t begin, size_t end) {
      size_t n = 0;
      for (size_t i = begin; i < end; ++i)
        if (!rows[i].reader_error &&
            importer::parse_statement_date(importer::text::trim(rows[i].date), date_format, order))
          ++n;
      total += n;
    });
    return total.load();
  };
  const importer::DateOrder preferred = importer::preferred_date_order(date_format);
  parse_all(preferred);
  if (std::any_of(failed.begin(), failed.end(), [](const auto& f) { return !f.empty(); })) {
    const importer::DateOrder other = preferred == importer::DateOrder::MonthFirst
                                          ? importer::DateOrder::DayFirst
                                          : importer::DateOrder::MonthFirst;
    if (dates_read(other) > dates_read(preferred)) parse_all(other);
  }
  parsed.reserve(rows.size());
  const size_t good = static_cast<size_t>(
      std::count_if(read.begin(), read.end(), [](const auto& r) { return r.has_value(); }));
  std::vector<std::string> ids = models::new_record_ids(good);
  size_t next_id = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (read[i])
      parsed.push_back(importer::make_transaction(std::move(*read[i]), rows[i], account_id,
                                                  std::move(ids[next_id++])));
    else
      errors.push_back(std::move(failed[i]));
  }
}

// Rows after which the account's balance could no longer be read are not
// stored: each becomes a row error, and the rows after it are checked
// against the balance without it.
void refuse_rows_past_balance_range(database::Connection& connection,
                                    importer::ImportResult& result) {
  database::repository::BalanceGuard balances(connection);
  auto& rows = result.imported;
  size_t kept = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    try {
      balances.check(rows[i]);
    } catch (const database::DatabaseError& e) {
      result.errors.push_back(std::string("Row error: ") + e.what() + ": " +
                              rows[i].amount.to_string());
      continue;
    }
    balances.count(rows[i]);
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(kept), rows.end());
}

// The open import: the result with every row to create in `imported`
// (categorised, not yet stored), inside the open savepoint.
struct OpenImport {
  OpenImport(database::Connection& connection, const importer::RawRows& rows,
             const std::string& account_id, std::string_view date_format) {
    const services::Categorizer categorizer(database::repository::get_category_rules(connection));
    std::vector<models::Transaction> parsed;
    parse_rows(rows, account_id, date_format, parsed, result.errors);
    importer::disambiguate_import_ids(parsed);

    // Identities are unique within the import, so no row of it can make a
    // later one a duplicate: every check can come before the first insert.
    std::optional<std::vector<char>> shared = find_known_shared(connection, account_id, parsed);
    unit.emplace(connection, "import_rows");
    std::vector<char> known;
    if (shared) {
      known = std::move(*shared);
    } else {
      known.assign(parsed.size(), 0);
      find_known(connection, account_id, parsed, 0, parsed.size(), known);
    }
    result.imported.reserve(parsed.size());
    for (size_t i = 0; i < parsed.size(); ++i) {
      if (known[i]) {
        ++result.skipped_duplicates;
        continue;
      }
      result.imported.push_back(std::move(parsed[i]));
    }
    refuse_rows_past_balance_range(connection, result);
    auto& fresh = result.imported;
    for_slices(fresh.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i)
        if (!fresh[i].category_id) fresh[i].category_id = categorizer.categorize(fresh[i]);
    });
  }

  // Creates the rows in order and commits them as one unit (a large import
  // through the store's bulk path).
  void store(database::Connection& connection) {
    unit->expect_rows(result.imported.size());
    database::repository::TransactionInserter inserter(connection);
    for (const auto& t : result.imported) inserter.insert(t);
    unit->commit();
  }

  std::optional<database::repository::BulkWrite> unit;
  importer::ImportResult result;
};

// The JSON form of each transaction, written on a thread of its own.
class ReplyWriter {
 public:
  explicit ReplyWriter(const std::vector<models::Transaction>& transactions)
      : transactions_(transactions), encoded_(transactions.size()) {
    try {
      thread_ = std::thread([this] { write(); });
    } catch (const std::system_error&) {
      // Written on the caller's thread in take() instead.
    }
  }
  ~ReplyWriter() {
    if (thread_.joinable()) thread_.join();
  }
  ReplyWriter(const ReplyWriter&) = delete;
  ReplyWriter& operator=(const ReplyWriter&) = delete;

  models::OrderedJson take() {
    if (thread_.joinable())
      thread_.join();
    else
      write();
    if (failure_) std::rethrow_exception(failure_);
    models::OrderedJson array = models::OrderedJson::array();
    array.get_ref<models::OrderedJson::array_t&>() = std::move(encoded_);
    return array;
  }

 private:
  void write() {
    try {
      // One thread is enough to finish well before the store does; more
      // would take cores and memory bandwidth from the inserting thread.
      for (size_t i = 0; i < transactions_.size(); ++i)
        encoded_[i] = models::encode(transactions_[i]);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  const std::vector<models::Transaction>& transactions_;
  std::vector<models::OrderedJson> encoded_;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace

services::importer::ImportResult ops_import_transactions(database::Connection& connection,
                                                         const services::importer::RawRows& rows,
                                                         const std::string& account_id,
                                                         std::string_view date_format) {
  OpenImport open(connection, rows, account_id, date_format);
  open.store(connection);
  return std::move(open.result);
}

models::OrderedJson ops_import_transactions_reply(database::Connection& connection,
                                                  const services::importer::RawRows& rows,
                                                  const std::string& account_id,
                                                  std::string_view date_format) {
  OpenImport open(connection, rows, account_id, date_format);
  ReplyWriter writer(open.result.imported);
  open.store(connection);
  models::OrderedJson imported = writer.take();
  // The other members as the record codec writes them, then the rows in
  // the place the codec gives "imported".
  open.result.imported.clear();
  models::OrderedJson reply = models::encode(open.result);
  reply["imported"] = std::move(imported);
  return reply;
}

}  // namespace vk::commands
