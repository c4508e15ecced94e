// Accounts in the accounts table, and their balances derived from the
// transactions (never stored in the database; see compute_all_account_balances).
//
// The balance of an account is its starting_balance plus the signed movement
// of its transactions whose is_split is 0 (a split parent is counted through
// its parts): income adds its amount, expense subtracts it, a transfer adds
// when its description begins with "Transfer from" and subtracts when it
// begins with "Transfer to" (a plain byte comparison), and anything else
// moves nothing. The status plays no part: pending and void count too. An
// amount that is not decimal text counts as 0; a row whose account,
// amount, type or description is not text is passed over.
//
// Reads never return a partial balance: a failure while stepping through the
// transactions is DatabaseError::Sqlite, and a sum outside the range of money
// amounts is DatabaseError::InvalidData.
//
// The balance functions add up inside SQLite through an SQL function of the
// store's own (vk_balance_sums), registered on the connection the first time
// it is needed; it can be called only with the store's private state and
// not from triggers or views.
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/repository/totals_guard.h"
#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/account.h"
#include "models/decimal.h"
#include "models/transaction.h"

namespace vk::database::repository {

using BalanceMap = std::map<std::string, models::Decimal, std::less<>>;

// Maps one row of the account query (the SELECT list of kAccountColumns);
// balance is set to starting_balance.
// Throws DatabaseError::Sqlite when a column has the wrong storage class.
models::Account account_from_row(const Row& row);

// The account, active or not, with its derived balance. A missing row or any
// failure of reading it is DatabaseError::NotFound; a failure of the balance
// is reported as itself.
models::Account get_account(Connection& connection, std::string_view id);

// The active accounts ordered by name (byte order), each with its balance,
// from one pass over the transactions.
std::vector<models::Account> get_all_accounts(Connection& connection);

// Every account, inactive ones included, ordered by name then id, with
// balance left at starting_balance (no pass over the transactions): the
// rows a backup keeps.
std::vector<models::Account> get_every_account(Connection& connection);

// Inserts the record with its own timestamps (not its balance or row
// version). DatabaseError::Sqlite on failure, e.g. a duplicate id.
void create_account(Connection& connection, const models::Account& account);

// Rewrites name, type, starting balance, currency, institution, last digits
// and is_active; updated_at becomes now. An unknown id changes nothing.
void update_account(Connection& connection, const models::Account& account);

// Marks the account inactive (its transactions stay). An unknown id changes
// nothing.
void delete_account(Connection& connection, std::string_view id);

// The signed movement of one account's transactions.
models::Decimal compute_account_balance(Connection& connection, std::string_view account_id);

// The signed movement of every account that has at least one counted row
// (inactive accounts included), in one pass over the table. The sums are
// kept on the connection (memo kAllBalancesMemo) and given again while its
// change stamp stays the same.
BalanceMap compute_all_account_balances(Connection& connection);
inline constexpr std::string_view kAllBalancesMemo = "all account balances";

// The same movements for the backup, which must be possible whatever the
// balances are: an account whose movement money amounts cannot hold maps
// to nullopt instead of failing the whole read.
std::map<std::string, std::optional<models::Decimal>, std::less<>>
compute_account_movements_where_possible(Connection& connection);

// Keeping every balance readable. A write that changes what an account's
// balance is made of runs inside a savepoint and, before that savepoint is
// released, asks require_readable_balance for each account it touched:
// when get_account could no longer form that balance (the movement or the
// starting balance plus it leaves the range of money amounts) this throws
// DatabaseError::write_refused(messages::kBalanceWouldLeaveRange) and the
// caller's savepoint takes the write back. An id that names no account
// passes. One pass over that account's transactions, as get_account makes.
void require_readable_balance(Connection& connection, std::string_view account_id);

// Refuses an amount with more decimals than messages::kMostAmountDecimals
// (DatabaseError::write_refused(messages::kAmountTooFine)), before it is written.
void require_amount_scale(const models::Decimal& amount);

// The accounts whose balance delete_transaction_with_pair(transaction_id)
// changes: the row's own and those of the rows sharing its transfer pair.
std::vector<std::string> accounts_of_transaction_pair(Connection& connection,
                                                      std::string_view transaction_id);

// The same rule for the bulk writers (statement import, backup restore),
// without a pass over the table per row: each account's balance is read
// once, the first time a row names it, and each admitted row is added to it
// in memory exactly as the balance read adds it.
class BalanceGuard {
 public:
  explicit BalanceGuard(Connection& connection) : connection_(connection), totals_(connection) {}
  // Throws DatabaseError::write_refused when storing the transaction would
  // leave its account's balance unreadable (messages::kBalanceWouldLeaveRange)
  // or the budget's totals (messages::kTotalsWouldLeaveRange), or when its
  // amount is too fine (messages::kAmountTooFine); nothing is counted then.
  // An account the store does not hold passes the balance check (the
  // insert's own foreign key refuses the row).
  void check(const models::Transaction& transaction);
  // Counts a stored transaction into its account's balance and the totals.
  void count(const models::Transaction& transaction);
  // The same for another amount of the totals (an account's starting
  // balance, a budget's amount) about to be stored, and once it is
  // (the totals through TotalsGuard, totals_guard.h).
  void check_amount(const models::Decimal& amount);
  void count_amount(const models::Decimal& amount);

  // For a writer that knows its rows before it writes them (a restore):
  // each row announced here counts towards its account's final balance,
  // and an account whose final balance is readable with every announced
  // row is checked on that, not on each prefix in the order the rows
  // happen to come, so a file's order never refuses what can be stored.
  // Rows of other accounts, or not announced, are checked row by row.
  void plan(const models::Transaction& transaction);
  // Once the announced rows are written: throws DatabaseError::write_refused
  // (messages::kBalanceWouldLeaveRange) when an account checked on its
  // final balance did not end readable (some of its rows were refused).
  void check_planned() const;

 private:
  struct Held;
  Held* held(const std::string& account_id);
  Connection& connection_;
  std::map<std::string, std::shared_ptr<Held>, std::less<>> accounts_;
  TotalsGuard totals_;
};

}  // namespace vk::database::repository
