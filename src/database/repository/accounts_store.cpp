#include "database/repository/accounts_store.h"

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "database/readers.h"
#include "database/repository/money_sum.h"
#include "database/repository/raw_columns.h"
#include "database/repository/record_columns.h"
#include "database/repository/store_function.h"
#include "database/repository/store_messages.h"
#include "database/repository/text_limits.h"
#include "database/row_reader.h"
#include "models/transaction.h"

namespace vk::database::repository {
namespace {

using models::Account;
using models::Decimal;

constexpr const auto& C = kAccountColumns;
const std::string kSelectById = C.select(" WHERE id = ?1");
const std::string kSelectActive = C.select(" WHERE is_active = 1 ORDER BY name");
const std::string kSelectEvery = C.select(" ORDER BY name, id");
const std::string kInsert = C.insert();
const std::string kUpdate = C.update();

enum class Direction { In, Out, None };

Direction direction_of(std::string_view type, std::string_view description) {
  if (type.empty()) return Direction::None;
  switch (type[0]) {  // one byte decides which text to compare with
    case 'i':
      return type == "income" ? Direction::In : Direction::None;
    case 'e':
      return type == "expense" ? Direction::Out : Direction::None;
    case 't':
      if (type != "transfer") return Direction::None;
      switch (models::transfer_direction(description)) {
        case 1:
          return Direction::In;
        case -1:
          return Direction::Out;
        default:
          return Direction::None;
      }
    default:
      return Direction::None;
  }
}

// The balance sums run inside SQLite as an aggregate function of ours: SQLite
// hands each row's values straight to it, which costs far less than
// stepping through 100,000 result rows and fetching their columns. The sums
// are still formed here, exactly, with MoneySum. The function is
// registered on a connection the first time a balance is asked of it; its
// state travels as a bound pointer of a private type, and it may not be
// used from triggers or views (store_function.h).
constexpr const char* kSumState = "vk.balance-sums";

struct IdHash {
  using is_transparent = void;
  size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};

struct SumState {
  bool per_account = false;
  std::unordered_map<std::string, MoneySum, IdHash, std::equal_to<>> accounts;
  MoneySum one;
  std::exception_ptr failure;  // no exception may cross into SQLite
};

// Adds one row's movement; false when the row cannot be read as texts and
// is passed over.
bool add_movement(sqlite3_value* amount_value, sqlite3_value* type_value,
                  sqlite3_value* description_value, MoneySum& sum) {
  auto amount = raw::text(amount_value);
  auto type = raw::text(type_value);
  auto description = raw::text(description_value);
  if (!amount || !type || !description) return false;
  switch (direction_of(*type, *description)) {
    case Direction::In:
      sum.add(*amount, false);
      break;
    case Direction::Out:
      sum.add(*amount, true);
      break;
    case Direction::None:
      break;
  }
  return true;
}

// vk_balance_sums(state, account_id, amount, transaction_type, description)
void sum_step(sqlite3_context*, int argc, sqlite3_value** argv) {
  if (argc != 5) return;
  auto* state = static_cast<SumState*>(sqlite3_value_pointer(argv[0], kSumState));
  if (state == nullptr || state->failure) return;
  try {
    if (!state->per_account) {
      add_movement(argv[2], argv[3], argv[4], state->one);
      return;
    }
    auto account = raw::text(argv[1]);
    if (!account) return;
    if (auto it = state->accounts.find(*account); it != state->accounts.end()) {
      add_movement(argv[2], argv[3], argv[4], it->second);
      return;
    }
    // The entry exists once a row is readable, even if it moves nothing.
    MoneySum first;
    if (add_movement(argv[2], argv[3], argv[4], first))
      state->accounts.emplace(std::string(*account), first);
  } catch (...) {
    state->failure = std::current_exception();
  }
}

constexpr StoreAggregate kSums{"vk_balance_sums", 5, sum_step};

// Runs the sum over the rows the statement's WHERE selects.
void run_sums(Connection& connection, std::string_view sql, SumState& state,
              const std::function<void(Statement&)>& bind) {
  Statement st = prepare_with_aggregate(connection, sql, kSums, &state, kSumState);
  bind(st);
  st.run();
  if (state.failure) std::rethrow_exception(state.failure);
}

// The per-account sums of a long table, read in ranges of rowids on
// several threads through readers of their own and merged in rowid order,
// as one scan would add them. False, with `into` untouched, when the read
// stays on the connection: a short table, an open transaction, a failure
// in any part (the single scan then meets it and reports it), or a term
// whose sum could depend on the order of adding.
bool sums_in_parts(Connection& connection, SumState& into) {
  if (Readers::threads() < 2) return false;
  const auto readers = Readers::of(connection);
  if (!readers) return false;
  const auto ranges = Readers::transaction_ranges(connection, 8000, 16);
  if (ranges.empty()) return false;
  std::vector<SumState> parts(ranges.size());
  const bool done =
      readers->share_out(parts.size(), Readers::threads(), [&](Connection& reader, size_t i) {
        parts[i].per_account = true;
        run_sums(reader,
                 "SELECT vk_balance_sums(?1, account_id, amount, "
                 "transaction_type, description) FROM "
                 "transactions WHERE is_split = 0 AND rowid "
                 ">= ?2 AND rowid <= ?3",
                 parts[i], [&](Statement& st) {
                   st.bind(2, ranges[i].low);
                   st.bind(3, ranges[i].high);
                 });
      });
  if (!done) return false;
  SumState merged;
  merged.per_account = true;
  for (auto& part : parts)
    for (auto& [id, sum] : part.accounts) {
      auto [it, fresh] = merged.accounts.try_emplace(id, sum);
      if (!fresh && !it->second.merge(sum)) return false;
    }
  into.accounts = std::move(merged.accounts);
  return true;
}

template <class F>
auto money_sum(F&& f) {
  try {
    return f();
  } catch (const models::DecimalError&) {
    throw DatabaseError::invalid_data(messages::kBalanceOutOfRange);
  }
}

// Whether get_account can form the balance of an account with this
// starting balance and movement (the same two steps, the same checks).
bool balance_readable(const Decimal& starting_balance, const MoneySum& movement) {
  try {
    (void)(starting_balance + movement.total());
    return true;
  } catch (const models::DecimalError&) {
    return false;
  }
}

std::optional<Decimal> stored_starting_balance(Connection& connection,
                                               std::string_view account_id) {
  Statement st = connection.prepare("SELECT starting_balance FROM accounts WHERE id = ?1");
  st.bind(1, account_id);
  if (!st.step()) return std::nullopt;
  // Read as the account query reads it: unreadable text is 0.
  return parse_decimal(st.column_text(0));
}

// The sums of one account's rows. Through the account index every row costs a
// random look-up in the table; once the account holds a large share of the
// table (an import into a full account), one pass over the whole table in
// order is several times faster. Both counts are read from indexes alone.
std::string account_sums_sql(Connection& connection, std::string_view account_id) {
  Statement own = connection.prepare("SELECT count(*) FROM transactions WHERE account_id = ?1");
  own.bind(1, account_id);
  const int64_t rows_of_account = own.step() ? own.column_int64(0) : 0;
  Statement all = connection.prepare("SELECT count(*) FROM transactions");
  const int64_t rows_in_table = all.step() ? all.column_int64(0) : 0;
  const bool scan = rows_of_account > 1000 && rows_of_account * 8 > rows_in_table;
  return std::string(
             "SELECT vk_balance_sums(?1, account_id, amount, transaction_type, description) "
             "FROM transactions ") +
         (scan ? "NOT INDEXED " : "") + "WHERE account_id = ?2 AND is_split = 0";
}

MoneySum account_movement(Connection& connection, std::string_view account_id) {
  SumState state;
  run_sums(connection, account_sums_sql(connection, account_id), state,
           [&](Statement& st) { st.bind(2, account_id); });
  return state.one;
}

// Adds a record's movement the way the balance read adds its stored row.
void add_record(MoneySum& sum, const models::Transaction& t) {
  if (t.is_split) return;
  switch (direction_of(models::to_str(t.transaction_type), t.description)) {
    case Direction::In:
      sum.add(t.amount.to_string(), false);
      break;
    case Direction::Out:
      sum.add(t.amount.to_string(), true);
      break;
    case Direction::None:
      break;
  }
}

}  // namespace

Account account_from_row(const Row& row) {
  Account a;
  a.id = row.text(C.at("id"));
  a.name = row.text(C.at("name"));
  a.account_type = row.enumeration<models::AccountType>(C.at("account_type"));
  a.starting_balance = row.amount(C.at("starting_balance"));
  a.currency = row.text(C.at("currency"));
  a.institution = row.optional_text(C.at("institution"));
  a.account_number_last4 = row.optional_text(C.at("account_number_last4"));
  a.is_active = row.boolean(C.at("is_active"));
  a.created_at = row.timestamp(C.at("created_at"));
  a.updated_at = row.timestamp(C.at("updated_at"));
  a.row_version = row.int64(C.at("row_version"));
  a.balance = a.starting_balance;
  return a;
}

Account get_account(Connection& connection, std::string_view id) {
  Account account = read_one(
      connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, account_from_row);
  const Decimal movement = compute_account_balance(connection, id);
  account.balance = money_sum([&] { return account.starting_balance + movement; });
  return account;
}

std::vector<Account> get_every_account(Connection& connection) {
  return read_list(connection, kSelectEvery, no_parameters, account_from_row);
}

std::vector<Account> get_all_accounts(Connection& connection) {
  auto accounts = read_list(connection, kSelectActive, no_parameters, account_from_row);
  const BalanceMap movements = compute_all_account_balances(connection);
  money_sum([&] {
    for (auto& a : accounts) {
      auto it = movements.find(a.id);
      if (it != movements.end()) a.balance = a.starting_balance + it->second;
    }
    return 0;
  });
  return accounts;
}

void create_account(Connection& connection, const Account& a) {
  require_text_limits(a);
  Statement st = connection.prepare(kInsert);
  st.bind(C.insert_param("id"), a.id)
      .bind(C.insert_param("name"), a.name)
      .bind(C.insert_param("account_type"), a.account_type)
      .bind(C.insert_param("starting_balance"), a.starting_balance)
      .bind(C.insert_param("currency"), a.currency)
      .bind(C.insert_param("institution"), a.institution)
      .bind(C.insert_param("account_number_last4"), a.account_number_last4)
      .bind(C.insert_param("is_active"), a.is_active)
      .bind(C.insert_param("created_at"), a.created_at)
      .bind(C.insert_param("updated_at"), a.updated_at);
  BoundWrite bound(connection);
  st.run();
  bound.raise(a.starting_balance);
}

void update_account(Connection& connection, const Account& a) {
  require_text_limits(a);
  Statement st = connection.prepare(kUpdate);
  st.bind(C.update_param("name"), a.name)
      .bind(C.update_param("account_type"), a.account_type)
      .bind(C.update_param("starting_balance"), a.starting_balance)
      .bind(C.update_param("currency"), a.currency)
      .bind(C.update_param("institution"), a.institution)
      .bind(C.update_param("account_number_last4"), a.account_number_last4)
      .bind(C.update_param("is_active"), a.is_active)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), a.id);
  BoundWrite bound(connection);
  st.run();
  bound.raise(a.starting_balance);
}

void delete_account(Connection& connection, std::string_view id) {
  Statement st =
      connection.prepare("UPDATE accounts SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

Decimal compute_account_balance(Connection& connection, std::string_view account_id) {
  SumState state;
  return money_sum([&] {
    run_sums(connection, account_sums_sql(connection, account_id), state,
             [&](Statement& st) { st.bind(2, account_id); });
    return state.one.total();
  });
}

BalanceMap compute_all_account_balances(Connection& connection) {
  // Balances are asked for on nearly every screen and report; while nothing
  // has been written since the last pass, that pass's sums still hold.
  struct Memo {
    Connection::ChangeStamp stamp;
    BalanceMap balances;
  };
  const auto stamp = connection.change_stamp();
  std::shared_ptr<void>& slot = connection.memo(kAllBalancesMemo);
  if (stamp && slot) {
    const auto* memo = static_cast<const Memo*>(slot.get());
    if (memo->stamp == *stamp) return memo->balances;
  }
  SumState state;
  state.per_account = true;
  BalanceMap out = money_sum([&] {
    if (!sums_in_parts(connection, state))
      run_sums(connection,
               "SELECT vk_balance_sums(?1, account_id, amount, transaction_type, description) "
               "FROM transactions WHERE is_split = 0",
               state, [](Statement&) {});
    BalanceMap sums;
    for (const auto& [id, sum] : state.accounts) sums.emplace(id, sum.total());
    return sums;
  });
  if (stamp)
    slot = std::make_shared<Memo>(Memo{*stamp, out});
  else
    slot.reset();
  return out;
}

}  // namespace vk::database::repository

namespace vk::database::repository {

std::map<std::string, std::optional<Decimal>, std::less<>> compute_account_movements_where_possible(
    Connection& connection) {
  SumState state;
  state.per_account = true;
  run_sums(connection,
           "SELECT vk_balance_sums(?1, account_id, amount, transaction_type, description) "
           "FROM transactions WHERE is_split = 0",
           state, [](Statement&) {});
  std::map<std::string, std::optional<Decimal>, std::less<>> out;
  for (const auto& [id, sum] : state.accounts) {
    std::optional<Decimal> total;
    try {
      total = sum.total();
    } catch (const models::DecimalError&) {
    }
    out.emplace(id, total);
  }
  return out;
}

void require_amount_scale(const Decimal& amount) {
  if (amount.scale() > messages::kMostAmountDecimals)
    throw DatabaseError::write_refused(messages::kAmountTooFine);
}

void require_readable_balance(Connection& connection, std::string_view account_id) {
  const std::optional<Decimal> start = stored_starting_balance(connection, account_id);
  if (!start) return;
  if (!balance_readable(*start, account_movement(connection, account_id)))
    throw DatabaseError::write_refused(messages::kBalanceWouldLeaveRange);
}

std::vector<std::string> accounts_of_transaction_pair(Connection& connection,
                                                      std::string_view transaction_id) {
  Statement st = connection.prepare(
      "SELECT DISTINCT account_id FROM transactions WHERE id = ?1 OR transfer_pair_id = "
      "(SELECT transfer_pair_id FROM transactions WHERE id = ?1)");
  st.bind(1, transaction_id);
  std::vector<std::string> out;
  while (st.step())
    if (!st.column_is_null(0)) out.push_back(st.column_text(0));
  return out;
}

struct BalanceGuard::Held {
  std::optional<Decimal> starting_balance;  // none: the store holds no such account
  MoneySum movement;
  MoneySum planned;          // movement and every announced row
  bool planning = false;     // some row was announced
  int8_t planned_fits = -1;  // whether planned is readable; -1 not asked yet
};

BalanceGuard::Held* BalanceGuard::held(const std::string& account_id) {
  auto it = accounts_.find(account_id);
  if (it == accounts_.end()) {
    auto fresh = std::make_shared<Held>();
    fresh->starting_balance = stored_starting_balance(connection_, account_id);
    if (fresh->starting_balance) fresh->movement = account_movement(connection_, account_id);
    it = accounts_.emplace(account_id, std::move(fresh)).first;
  }
  return it->second.get();
}

void BalanceGuard::check(const models::Transaction& t) {
  require_text_limits(t);
  require_amount_scale(t.amount);
  Held* h = held(t.account_id);
  if (h->planning && h->planned_fits < 0)
    h->planned_fits = balance_readable(*h->starting_balance, h->planned) ? 1 : 0;
  if (h->starting_balance && h->planned_fits != 1) {
    MoneySum after = h->movement;
    add_record(after, t);
    if (!balance_readable(*h->starting_balance, after))
      throw DatabaseError::write_refused(messages::kBalanceWouldLeaveRange);
  }
  check_amount(t.amount);
}

void BalanceGuard::count(const models::Transaction& t) {
  add_record(held(t.account_id)->movement, t);
  count_amount(t.amount);
}

void BalanceGuard::plan(const models::Transaction& t) {
  Held* h = held(t.account_id);
  if (!h->starting_balance) return;
  if (!h->planning) {
    h->planned = h->movement;
    h->planning = true;
  }
  add_record(h->planned, t);
  h->planned_fits = -1;
}

void BalanceGuard::check_planned() const {
  for (const auto& [id, h] : accounts_)
    if (h->planned_fits == 1 && !balance_readable(*h->starting_balance, h->movement))
      throw DatabaseError::write_refused(messages::kBalanceWouldLeaveRange);
}

void BalanceGuard::check_amount(const Decimal& amount) {
  require_amount_scale(amount);
  totals_.check(amount);
}

void BalanceGuard::count_amount(const Decimal& amount) { totals_.count(amount); }

}  // namespace vk::database::repository
