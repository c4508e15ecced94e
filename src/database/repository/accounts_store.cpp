#include "database/repository/accounts_store.h"

#include <sqlite3.h>

#include <optional>

#include "database/repository/row_list.h"
#include "database/repository/store_messages.h"
#include "database/utf8.h"

namespace vk::database::repository {
namespace {

using models::Account;
using models::Decimal;

constexpr std::string_view kSelectById =
    "SELECT id, name, account_type, starting_balance, currency, institution, "
    "account_number_last4, is_active, created_at, updated_at, row_version FROM accounts "
    "WHERE id = ?1";
constexpr std::string_view kSelectActive =
    "SELECT id, name, account_type, starting_balance, currency, institution, "
    "account_number_last4, is_active, created_at, updated_at, row_version FROM accounts "
    "WHERE is_active = 1 ORDER BY name";

// The balance loops read raw column bytes: they touch every transaction, and
// copying four strings per row would cost more than the sum itself. A column
// counts as readable exactly when the strict reader would accept it.
std::optional<std::string_view> text_at(sqlite3_stmt* st, int index) {
  if (sqlite3_column_type(st, index) != SQLITE_TEXT) return std::nullopt;
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
  std::string_view text(p != nullptr ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, index)));
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

enum class Direction { In, Out, None };

Direction direction_of(std::string_view type, std::string_view description) {
  if (type == "income") return Direction::In;
  if (type == "expense") return Direction::Out;
  if (type == "transfer") {
    if (description.starts_with("Transfer from")) return Direction::In;
    if (description.starts_with("Transfer to")) return Direction::Out;
  }
  return Direction::None;
}

// Adds one row's movement (amount, type, description at the given columns).
// Returns false when the row cannot be read and was passed over.
bool add_movement(sqlite3_stmt* st, int first, Decimal& sum) {
  auto amount = text_at(st, first);
  auto type = text_at(st, first + 1);
  auto description = text_at(st, first + 2);
  if (!amount || !type || !description) return false;
  switch (direction_of(*type, *description)) {
    case Direction::In: sum += parse_decimal(*amount); break;
    case Direction::Out: sum -= parse_decimal(*amount); break;
    case Direction::None: break;
  }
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

}  // namespace

Account account_from_row(const Row& row) {
  Account a;
  a.id = row.text(0);
  a.name = row.text(1);
  a.account_type = row.enumeration<models::AccountType>(2);
  a.starting_balance = row.amount(3);
  a.currency = row.text(4);
  a.institution = row.optional_text(5);
  a.account_number_last4 = row.optional_text(6);
  a.is_active = row.boolean(7);
  a.created_at = row.timestamp(8);
  a.updated_at = row.timestamp(9);
  a.row_version = row.int64(10);
  a.balance = a.starting_balance;
  return a;
}

Account get_account(Connection& connection, std::string_view id) {
  Account account =
      read_one(connection, kSelectById, [&](Statement& st) { st.bind(1, id); }, account_from_row);
  const Decimal movement = compute_account_balance(connection, id);
  account.balance = money_sum([&] { return account.starting_balance + movement; });
  return account;
}

std::vector<Account> get_all_accounts(Connection& connection) {
  auto accounts = read_all(connection, kSelectActive, no_parameters, account_from_row);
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
  Statement st = connection.prepare(
      "INSERT INTO accounts (id, name, account_type, starting_balance, currency, institution, "
      "account_number_last4, is_active, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.bind(1, a.id)
      .bind(2, a.name)
      .bind(3, a.account_type)
      .bind(4, a.starting_balance)
      .bind(5, a.currency)
      .bind(6, a.institution)
      .bind(7, a.account_number_last4)
      .bind(8, a.is_active)
      .bind(9, a.created_at)
      .bind(10, a.updated_at);
  st.run();
}

void update_account(Connection& connection, const Account& a) {
  Statement st = connection.prepare(
      "UPDATE accounts SET name = ?1, account_type = ?2, starting_balance = ?3, currency = ?4, "
      "institution = ?5, account_number_last4 = ?6, is_active = ?7, updated_at = ?8 "
      "WHERE id = ?9");
  st.bind(1, a.name)
      .bind(2, a.account_type)
      .bind(3, a.starting_balance)
      .bind(4, a.currency)
      .bind(5, a.institution)
      .bind(6, a.account_number_last4)
      .bind(7, a.is_active)
      .bind(8, models::Timestamp::now())
      .bind(9, a.id);
  st.run();
}

void delete_account(Connection& connection, std::string_view id) {
  Statement st = connection.prepare("UPDATE accounts SET is_active = 0, updated_at = ?1 WHERE id = ?2");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

Decimal compute_account_balance(Connection& connection, std::string_view account_id) {
  Statement st = connection.prepare(
      "SELECT amount, transaction_type, description FROM transactions "
      "WHERE account_id = ?1 AND is_split = 0");
  st.bind(1, account_id);
  return money_sum([&] {
    Decimal sum;
    while (st.step()) add_movement(st.raw(), 0, sum);
    return sum;
  });
}

BalanceMap compute_all_account_balances(Connection& connection) {
  Statement st = connection.prepare(
      "SELECT account_id, amount, transaction_type, description FROM transactions "
      "WHERE is_split = 0");
  return money_sum([&] {
    BalanceMap sums;
    // Rows of one account tend to come together; remembering the last entry
    // saves most of the look-ups.
    BalanceMap::iterator last = sums.end();
    while (st.step()) {
      auto account = text_at(st.raw(), 0);
      if (!account) continue;
      Decimal movement;
      if (!add_movement(st.raw(), 1, movement)) continue;
      if (last == sums.end() || last->first != *account) {
        last = sums.find(*account);
        if (last == sums.end()) last = sums.emplace(std::string(*account), Decimal()).first;
      }
      last->second += movement;
    }
    return sums;
  });
}

}  // namespace vk::database::repository
