// The bodies of the money operations: accounts, transactions, transfers,
// the transaction count and the calendar (their rows are in operations.h).
// Each runs once under the connection lock and passes the store's
// DatabaseError on unchanged from the first step that fails; no later step
// runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite.h"
#include "models/account.h"
#include "models/calendar_event.h"
#include "models/date.h"
#include "models/split_part.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"
#include "models/transaction_list.h"
#include "models/transfer.h"

namespace vk::commands {

// The active accounts by name, each with its derived balance.
std::vector<models::Account> ops_get_accounts(database::Connection& connection);
// Active or not; a missing id is DatabaseError::NotFound.
models::Account ops_get_account(database::Connection& connection, const std::string& id);
// Stores the account Account::from_request builds and returns it.
models::Account ops_create_account(database::Connection& connection,
                                   models::CreateAccountRequest request);
// Reads (NotFound when missing), applies the present fields, writes, and
// returns the account read back (new updated_at and row version, balance
// derived afresh). An amount that leaves the range of money amounts, or a
// change after which the account's balance could not be read, is
// DatabaseError::InvalidData and nothing is written.
models::Account ops_update_account(database::Connection& connection,
                                   const models::UpdateAccountRequest& request);
// Deactivates; an unknown id changes nothing and is no error.
void ops_delete_account(database::Connection& connection, const std::string& id);

// Stores the transaction Transaction::from_request builds and returns it. A
// row after which its account's balance could not be read is refused
// (repository::require_readable_balance) and not stored, and so are a
// transfer (Refusal::lone_transfer: transfers are made in pairs), a part
// of a split (Refusal::split_by_parts: parts are made by
// ops_split_transaction) and a blank description
// (Refusal::blank_description; an update that gives one is refused too).
models::Transaction ops_create_transaction(database::Connection& connection,
                                           models::CreateTransactionRequest request);
// The store's listing: newest date first, then newest created first. Its
// reply is written as text at once (transaction_list.h).
models::TransactionList ops_get_transactions(database::Connection& connection,
                                             const models::TransactionFilter& filter);
models::Transaction ops_get_transaction(database::Connection& connection, const std::string& id);
// Every row: split parts and both halves of transfers included.
int32_t ops_get_transaction_count(database::Connection& connection);
// Reads (NotFound when missing), applies the present fields, refuses a
// change that check_transfer_update, check_type_update or
// check_split_update rejects, writes, and returns the record as changed in
// memory: updated_at and row_version as read before the write. A new
// amount on one half of a transfer is written on the other half too, and
// is_split false on a split parent deletes its parts, in the same unit. A
// change that leaves the balance of an account it touches unreadable is
// refused and taken back.
models::Transaction ops_update_transaction(database::Connection& connection,
                                           const models::UpdateTransactionRequest& request);
// The row and the other half of its transfer, both or neither; neither
// when that would leave one of their accounts' balances unreadable. A part
// of a split is refused (Refusal::part_delete): it goes with its split.
void ops_delete_transaction(database::Connection& connection, const std::string& id);

// Splits the transaction with this id into the given parts in one unit:
// the parent is marked split and the parts are stored on its account with
// its type, date, payee and status, each with its own amount and category
// and its own description (the parent's when it has none or a blank one),
// or nothing is written. Refused (Refusal, nothing read past the parent):
// a transfer, a parent already split, a part of a split, fewer than two
// parts, a part of zero or less, and parts that do not add up exactly to
// the parent's amount. NotFound for a missing parent. Returns the parts as
// stored, in the order given.
std::vector<models::Transaction> ops_split_transaction(database::Connection& connection,
                                                       const std::string& id,
                                                       const std::vector<models::SplitPart>& parts);

// A transaction and the parts of a split keep their money through an
// update: a split parent or a part keeps its amount, account and type
// (Refusal::split_kept); is_split is set only by ops_split_transaction
// (Refusal::split_by_parts), and taken off together with the parts.
void check_split_update(const models::Transaction& stored, const models::Transaction& updated);

// A transfer row stays a transfer (Refusal::transfer_type) and no other row
// becomes one (Refusal::lone_transfer).
void check_type_update(const models::Transaction& stored, const models::Transaction& updated);

// A transfer's balance effect is read from the start of its description
// (models::transfer_direction). A stored transfer row whose description
// begins with one of the two beginnings must keep it through an update, or
// its account's balance would silently flip or drop the amount: throws
// Refusal::transfer_description otherwise. Any other row passes.
void check_transfer_update(const models::Transaction& stored, const models::Transaction& updated);

// The description of one half of a transfer: "<words> <account name>", then
// ": <description>" when there is one. The program's own words must never
// make a transfer unsavable, so a text that would pass the description's
// limit (repository::limits::kName characters) is fitted to it: the account
// name is cut first, ending in an ellipsis, so that the typed description
// stays whole; when even a name cut to 20 characters leaves no room, the
// description is cut too, its end giving way. Words, names and descriptions
// within their own limits always fit.
std::string transfer_description(std::string_view words, std::string_view account_name,
                                 const std::optional<std::string>& description);

// Refuses equal account ids (byte for byte) with Refusal::same_account, and
// an amount of zero or less with Refusal::transfer_not_positive, before
// reading anything. Then reads both accounts (NotFound for a missing
// one, nothing written) and stores the outgoing row "Transfer to
// <destination>[: description]" and the incoming row "Transfer from
// <source>[: description]" (transfer_description) with one new pair id, inside one savepoint: both
// rows are stored or neither is (neither when either account's balance could
// not be read after them).
models::TransferResult ops_create_transfer(database::Connection& connection,
                                           const models::CreateTransferRequest& request);

// The stored transactions dated from start to end inclusive, then the due
// dates of the active recurring items that fall in the range (walked from
// each item's next occurrence), sorted by date with a stable sort: on one
// date the stored transactions come first. Names come from active
// categories and accounts only. An end before the start gives no events; a
// range longer than require_short_range allows is refused before anything
// is read.
std::vector<models::CalendarEvent> ops_get_calendar_events(database::Connection& connection,
                                                           const models::Date& start,
                                                           const models::Date& end);

}  // namespace vk::commands
