// The database work of the money operations: accounts, transactions,
// transfers, the transaction count and the calendar. Each db_work runs once
// under Database::with_connection (the caller holds the connection lock) and
// passes the store's DatabaseError on unchanged from the first step that
// fails; no later step runs. The local commands and the boundary handlers
// both call these.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/sqlite.h"
#include "models/account.h"
#include "models/calendar_event.h"
#include "models/date.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"
#include "models/transfer.h"

namespace vk::commands {

namespace get_accounts {
// The active accounts by name, each with its derived balance.
std::vector<models::Account> db_work(database::Connection& connection);
}  // namespace get_accounts
namespace get_account {
// Active or not; a missing id is DatabaseError::NotFound.
models::Account db_work(database::Connection& connection, std::string_view id);
}  // namespace get_account
namespace create_account {
// Inserts the account as built and returns it unchanged.
models::Account db_work(database::Connection& connection, models::Account account);
}  // namespace create_account
namespace update_account {
// Reads (NotFound when missing), applies the present fields, writes, and
// returns the account read back (new updated_at and row version, balance
// derived afresh). An amount that leaves the range of money amounts, or a
// change after which the account's balance could not be read, is
// DatabaseError::InvalidData and nothing is written.
models::Account db_work(database::Connection& connection,
                        const models::UpdateAccountRequest& request);
}  // namespace update_account
namespace delete_account {
// Deactivates; an unknown id changes nothing and is no error.
void db_work(database::Connection& connection, std::string_view id);
}  // namespace delete_account

namespace create_transaction {
// Inserts the transaction as built and returns it unchanged. A row after
// which its account's balance could not be read is refused
// (repository::require_readable_balance) and not stored.
models::Transaction db_work(database::Connection& connection, models::Transaction transaction);
}  // namespace create_transaction
namespace get_transactions {
// The store's listing: newest date first, then newest created first.
std::vector<models::Transaction> db_work(database::Connection& connection,
                                         const models::TransactionFilter& filter);
}  // namespace get_transactions
namespace get_transaction {
models::Transaction db_work(database::Connection& connection, std::string_view id);
}
namespace get_transaction_count {
// Every row: split parts and both halves of transfers included.
int32_t db_work(database::Connection& connection);
}  // namespace get_transaction_count
namespace update_transaction {
// Reads (NotFound when missing), applies the present fields, refuses a
// change that check_transfer_update rejects, writes, and returns the record
// as changed in memory: updated_at and row_version as read before the write.
// A change that leaves the balance of the old or new account unreadable is
// refused and taken back.
models::Transaction db_work(database::Connection& connection,
                            const models::UpdateTransactionRequest& request);
}  // namespace update_transaction
namespace delete_transaction {
// The row and the other half of its transfer, both or neither; neither
// when that would leave one of their accounts' balances unreadable.
void db_work(database::Connection& connection, std::string_view id);
}  // namespace delete_transaction

// A transfer's balance effect is read from the start of its description
// ("Transfer to" takes money out, "Transfer from" brings it in). A stored
// transfer row whose description begins with one of them must keep that
// beginning through an update, or its account's balance would silently flip
// or drop the amount: throws Refusal::transfer_description otherwise. Any
// other row passes.
void check_transfer_update(const models::Transaction& stored, const models::Transaction& updated);

namespace create_transfer {
// Reads both accounts (NotFound for a missing one, nothing written), then
// stores the outgoing row "Transfer to <destination>[: description]" and the
// incoming row "Transfer from <source>[: description]" with one new pair id,
// inside one savepoint: both rows are stored or neither is (neither when
// either account's balance could not be read after them). Does not compare
// the ids; ops_create_transfer does that first.
models::TransferResult db_work(database::Connection& connection,
                               const models::CreateTransferRequest& request);
}  // namespace create_transfer

// Refuses equal account ids (byte for byte) with Refusal::same_account
// before taking the connection lock; otherwise
// runs create_transfer::db_work under one hold of the lock.
models::TransferResult ops_create_transfer(database::Database& database,
                                           const models::CreateTransferRequest& request);

namespace get_calendar_events {
// The stored transactions dated from start to end inclusive, then the due
// dates of the active recurring items that fall in the range (walked from
// each item's next occurrence), sorted by date with a stable sort: on one
// date the stored transactions come first. Names come from active
// categories and accounts only. An end before the start gives no events; a
// range longer than require_short_range allows (refusal.h) is refused
// before anything is read.
std::vector<models::CalendarEvent> db_work(database::Connection& connection,
                                           const models::Date& start, const models::Date& end);
}  // namespace get_calendar_events

}  // namespace vk::commands
