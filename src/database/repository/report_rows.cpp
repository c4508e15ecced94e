#include "database/repository/report_rows.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <set>

#include "database/readers.h"
#include "database/repository/raw_columns.h"
#include "database/repository/record_columns.h"
#include "database/repository/transactions_store.h"
#include "models/transaction.h"

namespace vk::database::repository {
namespace {

using models::Date;
using models::TransactionType;

// The rows reach us through an SQL function of our own that SQLite calls
// once per row with the row's values: reading them that way costs far less
// than fetching every column of every result row through the statement.
// Its state travels as a bound pointer of a private type; it may not be
// used from triggers or views.
constexpr const char* kRowFunction = "vk_report_row";
constexpr const char* kRowState = "vk.report-rows";

// The arguments: the state, the row's id, then the SELECT list of
// kTransactionColumns, so that a row is judged column by column as
// transaction_from_raw_row judges it.
constexpr const auto& C = kTransactionColumns;
constexpr int kRowId = 1;
constexpr int kFirstColumn = 2;
constexpr int kArguments = kFirstColumn + C.read_count();
constexpr int kId = kFirstColumn + C.at("id");
constexpr int kAccount = kFirstColumn + C.at("account_id");
constexpr int kType = kFirstColumn + C.at("transaction_type");
constexpr int kAmount = kFirstColumn + C.at("amount");
constexpr int kDate = kFirstColumn + C.at("date");
constexpr int kDescription = kFirstColumn + C.at("description");
constexpr int kCategory = kFirstColumn + C.at("category_id");
constexpr int kSplit = kFirstColumn + C.at("is_split");
constexpr int kCreated = kFirstColumn + C.at("created_at");
constexpr int kRowVersion = kFirstColumn + C.at("row_version");

std::string select_sql(std::string_view rest) {
  return "SELECT " + std::string(kRowFunction) + "(?1, rowid, " + C.select_list() +
         ") FROM transactions" + std::string(rest);
}

// The bytes of an argument known to hold TEXT.
std::string_view text_bytes(sqlite3_value* v) {
  const auto* p = static_cast<const char*>(sqlite3_value_blob(v));
  return std::string_view(p != nullptr ? p : "", static_cast<size_t>(sqlite3_value_bytes(v)));
}

bool text_or_null(sqlite3_value* v) {
  return sqlite3_value_type(v) == SQLITE_NULL || raw::text(v).has_value();
}

// What the full mapping (transaction_from_raw_row) asks of each column:
// required texts valid text, row_version an integer, is_split anything (it
// never fails the row), every other column text or NULL (the optional
// texts; the status and the timestamps read NULL leniently).
enum class Needs : uint8_t { Nothing, Text, TextOrNull, Integer };
constexpr std::array<Needs, kArguments> kNeeds = [] {
  std::array<Needs, kArguments> needs{};
  for (int i = kFirstColumn; i < kArguments; ++i) needs[i] = Needs::TextOrNull;
  for (int i : {kId, kAccount, kType, kAmount, kDate, kDescription}) needs[i] = Needs::Text;
  needs[kSplit] = Needs::Nothing;
  needs[kRowVersion] = Needs::Integer;
  return needs;
}();

// Whether the full mapping of the row would succeed.
bool readable(sqlite3_value** v) {
  for (int i = kFirstColumn; i < kArguments; ++i) {
    switch (kNeeds[i]) {
      case Needs::Nothing:
        break;
      case Needs::Text:
        if (!raw::text(v[i])) return false;
        break;
      case Needs::TextOrNull:
        if (!text_or_null(v[i])) return false;
        break;
      case Needs::Integer:
        if (sqlite3_value_type(v[i]) != SQLITE_INTEGER) return false;
        break;
    }
  }
  return true;
}

// Collects rows and the stored texts they are ordered by, then puts them in
// the listing's order.
class Collector {
 public:
  explicit Collector(std::optional<TransactionType> only_type) : only_type_(only_type) {}

  // Adds the row when it is readable and of the type asked for; the added
  // row, else nullptr.
  const ReportRow* add(sqlite3_value** v) {
    if (!readable(v)) return nullptr;
    const auto type = models::from_str<TransactionType>(*raw::text(v[kType]));
    if (only_type_ && type != *only_type_) return nullptr;
    ReportRow r;
    r.transaction_type = type;
    r.amount = parse_decimal(*raw::text(v[kAmount]));
    const std::string_view date = *raw::text(v[kDate]);
    r.date = parse_date(date);
    r.is_split =
        sqlite3_value_type(v[kSplit]) == SQLITE_INTEGER && sqlite3_value_int64(v[kSplit]) == 1;
    r.transfer_direction = models::transfer_direction(*raw::text(v[kDescription]));
    r.account_id = out_.keep(*raw::text(v[kAccount]));
    if (auto category = raw::text(v[kCategory])) r.category_id = out_.keep(*category);

    Key k{};
    k.rowid = sqlite3_value_int64(v[kRowId]);
    k.index = static_cast<uint32_t>(keys_.size());
    k.date_head = head_bytes(date, 0);
    k.date_tail = head_bytes(date, 8);
    k.date_at = static_cast<uint32_t>(texts_.size());
    k.date_len = static_cast<uint32_t>(date.size());
    texts_.append(date);
    if (auto created = raw::text(v[kCreated])) {
      k.has_created = true;
      k.created_at = static_cast<uint32_t>(texts_.size());
      k.created_len = static_cast<uint32_t>(created->size());
      texts_.append(*created);
    }
    keys_.push_back(k);
    out_.rows.push_back(r);
    return &out_.rows.back();
  }

  ReportRows finish() && {
    // Descending date, then descending created_at (NULL last), then the
    // newer row first: the order the listing reads and sorts rows in.
    // Dates compare as text; their first 16 bytes, held as two numbers,
    // settle nearly every comparison without reading the text.
    auto newer_first = [this](const Key& a, const Key& b) {
      if (a.date_head != b.date_head) return a.date_head > b.date_head;
      if (a.date_tail != b.date_tail) return a.date_tail > b.date_tail;
      if (a.date_len <= 16 && b.date_len <= 16) {
        if (a.date_len != b.date_len) return a.date_len > b.date_len;
      } else if (int c = view(a.date_at, a.date_len).compare(view(b.date_at, b.date_len)); c != 0) {
        return c > 0;
      }
      if (a.has_created != b.has_created) return a.has_created;
      if (a.has_created) {
        if (int c = view(a.created_at, a.created_len).compare(view(b.created_at, b.created_len));
            c != 0)
          return c > 0;
      }
      return a.rowid > b.rowid;
    };
    // Rows usually come in this order already (the date index read backwards).
    if (!std::is_sorted(keys_.begin(), keys_.end(), newer_first)) {
      std::sort(keys_.begin(), keys_.end(), newer_first);
      std::vector<ReportRow> sorted;
      sorted.reserve(keys_.size());
      for (const Key& k : keys_) sorted.push_back(out_.rows[k.index]);
      out_.rows = std::move(sorted);
    }
    return std::move(out_);
  }

  void reserve(size_t n) {
    out_.rows.reserve(n);
    keys_.reserve(n);
  }

  // Room for the rows of all of these, to be appended.
  void reserve_for(const std::vector<Collector>& parts) {
    size_t rows = 0, texts = 0;
    for (const auto& p : parts) {
      rows += p.keys_.size();
      texts += p.texts_.size();
    }
    reserve(rows);
    texts_.reserve(texts);
  }

  // Takes other's rows as if they had been added after these, one by one
  // (reserve_for first makes room for all of them at once).
  void append(Collector&& other) {
    const auto row_base = static_cast<uint32_t>(keys_.size());
    const auto text_base = static_cast<uint32_t>(texts_.size());
    for (Key k : other.keys_) {
      k.index += row_base;
      k.date_at += text_base;
      if (k.has_created) k.created_at += text_base;
      keys_.push_back(k);
    }
    texts_.append(other.texts_);
    out_.append(std::move(other.out_));
  }

 private:
  struct Key {
    int64_t rowid;
    uint64_t date_head, date_tail;  // bytes 0-7 and 8-15 of the date, big-endian, 0-padded
    uint32_t index;                 // of the row in out_.rows
    uint32_t date_at, date_len, created_at, created_len;
    bool has_created;
  };
  // Eight bytes of the text from `at`, first byte highest, missing bytes 0:
  // comparing two of these compares those bytes as text would.
  static uint64_t head_bytes(std::string_view text, size_t at) {
    uint64_t out = 0;
    for (size_t i = 0; i < 8; ++i)
      out = (out << 8) | (at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u);
    return out;
  }
  std::string_view view(uint32_t at, uint32_t len) const {
    return std::string_view(texts_).substr(at, len);
  }

  std::optional<TransactionType> only_type_;
  ReportRows out_;
  std::string texts_;
  std::vector<Key> keys_;
};

// What the function hands each row to. `on_row` may ask to stop: the
// statement is then not stepped again.
struct RowState {
  Collector* rows = nullptr;
  std::function<bool(sqlite3_value**)> before;  // false: stop before this row
  std::function<void(const ReportRow&)> after;  // for each row added
  bool stop = false;
  std::exception_ptr failure;  // no exception may cross into SQLite
};

void row_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
  sqlite3_result_null(context);
  if (argc != kArguments) return;
  auto* state = static_cast<RowState*>(sqlite3_value_pointer(argv[0], kRowState));
  if (state == nullptr || state->stop || state->failure) return;
  try {
    if (state->before && !state->before(argv)) {
      state->stop = true;
      return;
    }
    const ReportRow* r = state->rows->add(argv);
    if (r != nullptr && state->after) state->after(*r);
  } catch (...) {
    state->failure = std::current_exception();
  }
}

// Prepares sql (which calls the function with ?1), registering the
// function on the connection the first time, and binds the state.
Statement prepare_rows(Connection& connection, const std::string& sql, RowState& state) {
  std::optional<Statement> st;
  try {
    st.emplace(connection.prepare(sql));
  } catch (const DatabaseError&) {
    // Not yet known on this connection: register it and try once more (a
    // failure for any other reason then shows itself again).
    if (sqlite3_create_function_v2(connection.raw(), kRowFunction, kArguments,
                                   SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, row_function, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      throw;
    st.emplace(connection.prepare(sql));
  }
  if (sqlite3_bind_pointer(st->raw(), 1, &state, kRowState, nullptr) != SQLITE_OK)
    throw DatabaseError::sqlite(connection.last_error());
  return std::move(*st);
}

// Steps until the statement finishes or the state asks to stop.
void run_rows(Statement& st, RowState& state) {
  while (!state.stop && !state.failure && st.step()) {
  }
  if (state.failure) std::rethrow_exception(state.failure);
}

// Whether the period covers at least half of the days from the earliest to
// the latest stored date (both found through the date index alone).
// The earliest and latest stored dates that begin with a digit, when both
// read; only a guide for choosing how to read, never for what is read.
std::optional<std::pair<Date, Date>> date_edges(Connection& connection) {
  auto edge = [&](const char* sql) -> std::optional<Date> {
    Statement st = connection.prepare(sql);
    if (!st.step()) return std::nullopt;
    auto text = raw::text(st.raw(), 0);
    return text ? Date::parse(*text) : std::nullopt;
  };
  const auto first = edge("SELECT date FROM transactions WHERE date >= '0' ORDER BY date LIMIT 1");
  const auto last =
      edge("SELECT date FROM transactions WHERE date < ':' ORDER BY date DESC LIMIT 1");
  if (!first || !last || *last < *first) return std::nullopt;
  return std::pair(*first, *last);
}

bool spans_most(Connection& connection, const std::optional<Date>& start,
                const std::optional<Date>& end) {
  const auto edges = date_edges(connection);
  if (!edges) return false;
  const auto& [first, last] = *edges;
  const Date from = start && first < *start ? *start : first;
  const Date to = end && *end < last ? *end : last;
  if (to < from) return false;
  return 2 * (from.days_until(to) + 1) >= first.days_until(last) + 1;
}

// Whether Date::parse reads the text; the usual "YYYY-MM-DD" of a day
// that every month has is recognised without the full reader.
bool reads_as_date(std::string_view t) {
  auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
  if (t.size() == 10 && t[4] == '-' && t[7] == '-' && digit(0) && digit(1) && digit(2) &&
      digit(3) && digit(5) && digit(6) && digit(8) && digit(9)) {
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    if (month >= 1 && month <= 12 && day >= 1 && day <= 28) return true;
  }
  return Date::parse(t).has_value();
}

// vk_unreadable_date(date): 1 when the value is valid text that does not
// read as a date, else 0.
void unreadable_date_function(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 1) return sqlite3_result_int(context, 0);
  auto text = raw::text(argv[0]);
  sqlite3_result_int(context, text && !reads_as_date(*text) ? 1 : 0);
}

// Prepares sql (which calls vk_unreadable_date), registering the function
// on the connection the first time.
Statement prepare_date_test(Connection& connection, const std::string& sql) {
  try {
    return connection.prepare(sql);
  } catch (const DatabaseError&) {
    if (sqlite3_create_function_v2(connection.raw(), "vk_unreadable_date", 1,
                                   SQLITE_UTF8 | SQLITE_DIRECTONLY | SQLITE_DETERMINISTIC, nullptr,
                                   unreadable_date_function, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      throw;
    return connection.prepare(sql);
  }
}

// The rows whose date sorts below `bound` and does not read as a date. The
// test runs inside SQLite over the date index, so only the rows it finds
// come back. Over a long history the index is cut at month starts into
// ranges, each tested on a thread through a reader of its own; the first
// range has no lower end, so together they cover all of the index below
// the bound. The order of the ids is of no account: the listing sorts.
std::vector<int64_t> unreadable_dates_below(Connection& connection, const std::string& bound,
                                            const std::optional<std::pair<Date, Date>>& edges) {
  std::vector<std::string> cuts;  // ascending, all below bound
  const auto readers = Readers::threads() > 1 && edges ? Readers::of(connection) : nullptr;
  if (readers) {
    const Date& first = edges->first;
    const auto end = Date::parse(bound);
    const int64_t months =
        end ? (int64_t(end->year()) - first.year()) * 12 + (int64_t(end->month()) - first.month())
            : 0;
    const int64_t parts = std::min<int64_t>(months, 4 * static_cast<int64_t>(Readers::threads()));
    const auto start = Date::from_ymd(first.year(), first.month(), 1);
    for (int64_t i = 1; start && i < parts; ++i)
      if (auto cut = start->add_months(i * months / parts)) cuts.push_back(cut->to_string());
  }
  auto scan = [&](Connection& on, size_t part, std::vector<int64_t>& out) {
    const bool low = part > 0, high = part < cuts.size();
    Statement st =
        prepare_date_test(on, std::string("SELECT rowid FROM transactions WHERE date < ?1") +
                                  (low ? " AND date >= ?2" : "") + " AND vk_unreadable_date(date)");
    st.bind(1, std::string_view(high ? cuts[part] : bound));
    if (low) st.bind(2, std::string_view(cuts[part - 1]));
    while (st.step()) out.push_back(st.column_int64(0));
  };
  std::vector<int64_t> found;
  if (!cuts.empty()) {
    std::vector<std::vector<int64_t>> parts(cuts.size() + 1);
    if (readers->share_out(parts.size(), Readers::threads(),
                           [&](Connection& reader, size_t i) { scan(reader, i, parts[i]); })) {
      for (const auto& part : parts) found.insert(found.end(), part.begin(), part.end());
      return found;
    }
  }
  cuts.clear();
  scan(connection, 0, found);
  return found;
}

// Long scans are shared out: the table is cut into ranges of rowids, each
// read on a thread through a reader of its own (database/readers.h), and
// the parts are joined in the order a single scan reads them.
constexpr uint64_t kRowsPerPart = 4000;
constexpr uint64_t kMaxParts = 32;

// The parts in listing order, or nullopt when the scan is better (or only
// correctly) made in one piece; any failure also answers nullopt, and the
// single scan then meets it again and reports it as it would.
template <class BindDates>
std::optional<std::vector<Collector>> scan_in_parts(Connection& connection,
                                                    const std::string& where,
                                                    const BindDates& bind_dates,
                                                    std::optional<TransactionType> only_type) {
  const size_t threads = Readers::threads();
  if (threads < 2) return std::nullopt;
  const auto readers = Readers::of(connection);
  if (!readers) return std::nullopt;
  // Part 0 holds the highest rowids, as a single scan reads them first.
  const auto ranges = Readers::transaction_ranges(connection, kRowsPerPart, kMaxParts);
  if (ranges.empty()) return std::nullopt;
  const size_t parts = ranges.size();
  const std::string in_range = std::string(where.empty() ? " WHERE" : " AND") +
                               " rowid >= ?8 AND rowid <= ?9 ORDER BY rowid DESC";
  const std::string sql = select_sql(" NOT INDEXED" + where + in_range);
  std::vector<Collector> out;
  out.reserve(parts);
  for (size_t i = 0; i < parts; ++i) out.emplace_back(only_type);
  const bool done = readers->share_out(parts, threads, [&](Connection& reader, size_t i) {
    const auto& range = ranges[parts - 1 - i];
    out[i].reserve(static_cast<size_t>(
        std::min<uint64_t>(static_cast<uint64_t>(range.high - range.low) + 1, 1u << 18)));
    RowState state;
    state.rows = &out[i];
    Statement st = prepare_rows(reader, sql, state);
    bind_dates(st, 2);
    st.bind(8, range.low);
    st.bind(9, range.high);
    run_rows(st, state);
  });
  if (!done) return std::nullopt;
  return out;
}

}  // namespace

std::string_view ReportRows::keep(std::string_view text) {
  if (auto it = index_.find(text); it != index_.end()) return *it;
  return *index_.insert(texts_.emplace_back(text)).first;
}

void ReportRows::append(ReportRows&& other) {
  rows.insert(rows.end(), other.rows.begin(), other.rows.end());
  appended_texts_.push_back(std::move(other.texts_));
  for (auto& texts : other.appended_texts_) appended_texts_.push_back(std::move(texts));
  other = ReportRows();
}

ReportRows list_report_rows(Connection& connection, const std::optional<Date>& start,
                            const std::optional<Date>& end,
                            std::optional<TransactionType> only_type) {
  std::string where;
  if (start && end)
    where = " WHERE date >= ?2 AND date <= ?3";
  else if (start)
    where = " WHERE date >= ?2";
  else if (end)
    where = " WHERE date <= ?2";
  auto bind_dates = [&](Statement& st, int first) {
    int index = first;
    if (start) st.bind(index++, *start);
    if (end) st.bind(index++, *end);
  };

  // A period that spans most of the history is read straight through the
  // table, which costs far less than a lookup per row from the date index;
  // a short one through the index. Either gives the same rows.
  const bool scan = where.empty() || spans_most(connection, start, end);
  if (scan) {
    if (auto parts = scan_in_parts(connection, where, bind_dates, only_type)) {
      Collector rows(only_type);
      rows.reserve_for(*parts);
      for (auto& part : *parts) rows.append(std::move(part));
      return std::move(rows).finish();
    }
  }

  Collector rows(only_type);
  {
    // Most rows of the period are kept: size the list once (the count
    // reads only an index) rather than growing it row by row.
    std::string count_where = where;
    for (auto [from, to] : {std::pair{"?2", "?1"}, std::pair{"?3", "?2"}})
      if (auto at = count_where.find(from); at != std::string::npos) count_where.replace(at, 2, to);
    Statement count = connection.prepare("SELECT COUNT(*) FROM transactions" + count_where);
    bind_dates(count, 1);
    if (count.step()) rows.reserve(static_cast<size_t>(count.column_int64(0)));
  }
  RowState state;
  state.rows = &rows;
  Statement st = prepare_rows(
      connection,
      select_sql((scan ? " NOT INDEXED" : "") + where + (scan ? " ORDER BY rowid DESC" : "")),
      state);
  bind_dates(st, 2);
  run_rows(st, state);
  return std::move(rows).finish();
}

ReportRows list_latest_month_rows(Connection& connection, uint64_t months) {
  Collector rows(std::nullopt);
  if (months == 0) return std::move(rows).finish();
  // When the months asked for reach back over the whole history, every row
  // is read anyway: straight through the table is the cheaper way.
  const auto edges = date_edges(connection);
  if (edges) {
    const auto& [first, last] = *edges;
    const int64_t history =
        (int64_t(last.year()) - first.year()) * 12 + (int64_t(last.month()) - first.month()) + 1;
    if (months >= static_cast<uint64_t>(history))
      return list_report_rows(connection, std::nullopt, std::nullopt);
  }

  // Read from the latest date text down until `months` months are known
  // and the text falls below the first day of the earliest of them. A row
  // below that bound whose date reads is dated before that month (the text
  // order of the readable forms, padded or not, keeps it there), so only
  // the rows below it whose date does not read — counted in today's month
  // — are still needed; the date index alone finds those.
  std::set<int64_t> latest;  // year * 12 + month - 1, at most `months` of them
  std::string bound;         // "YYYY-MM-01" of the earliest, once full
  RowState state;
  state.rows = &rows;
  state.before = [&](sqlite3_value** v) {
    // Texts sort after numbers and NULL, before blobs; only texts are read.
    return bound.empty() || sqlite3_value_type(v[kDate]) != SQLITE_TEXT ||
           text_bytes(v[kDate]) >= std::string_view(bound);
  };
  state.after = [&](const ReportRow& r) {
    if (r.is_split) return;
    latest.insert(int64_t(r.date.year()) * 12 + (r.date.month() - 1));
    if (latest.size() > months) latest.erase(latest.begin());
    if (latest.size() == months) {
      const int64_t first = *latest.begin();
      bound = Date::from_ymd(static_cast<int>(first / 12), static_cast<unsigned>(first % 12) + 1, 1)
                  ->to_string();
    }
  };
  {
    // Blobs first, then texts from the latest down, then numbers and NULL;
    // rows with a date that is not text are never read as transactions.
    Statement st = prepare_rows(connection, select_sql(" ORDER BY date DESC"), state);
    run_rows(st, state);
  }
  if (state.stop) {
    const std::vector<int64_t> unreadable = unreadable_dates_below(connection, bound, edges);
    RowState one_state;
    one_state.rows = &rows;
    if (!unreadable.empty()) {
      Statement one = prepare_rows(connection, select_sql(" WHERE rowid = ?2"), one_state);
      for (int64_t id : unreadable) {
        one.reset();
        one.bind(2, id);
        run_rows(one, one_state);
      }
    }
  }
  return std::move(rows).finish();
}

}  // namespace vk::database::repository
