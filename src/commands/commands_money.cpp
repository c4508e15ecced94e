// The money commands: accounts, transactions, transfers, transaction count, calendar events,
// categorisation.
#include <optional>
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_money.h"
#include "commands/ops_structure.h"

namespace vk::commands {

namespace local {

using database::Connection;

// The account is built inside the lambda, so the conversion happens only once run_local has a
// connection to give. The request is moved from there, so the lambda must run at most once: a
// second run would find an emptied request.
models::Account create_account(AppState& state, models::CreateAccountRequest request) {
  return run_local(state, [&](Connection& c) {
    // The create_account before :: is not this function. A name followed by :: is looked up among
    // namespaces and types only, so the function of the same name does not hide it. The other
    // db_work calls in this file rely on the same rule.
    return create_account::db_work(c, models::Account::from_request(std::move(request)));
  });
}

std::vector<models::Account> get_accounts(AppState& state) {
  return run_local(state, [](Connection& c) { return get_accounts::db_work(c); });
}

// The answer is a plain Account with no empty form, so an id without an account cannot be reported
// as an empty reply.
models::Account get_account(AppState& state, const std::string& id) {
  return run_local(state, [&](Connection& c) { return get_account::db_work(c, id); });
}

// The request is passed on whole and not turned into an Account first; which fields change is
// settled in db_work, and the reply is the account that it returns.
models::Account update_account(AppState& state, const models::UpdateAccountRequest& request) {
  return run_local(state, [&](Connection& c) { return update_account::db_work(c, request); });
}

void delete_account(AppState& state, const std::string& id) {
  run_local(state, [&](Connection& c) { delete_account::db_work(c, id); });
}

// Takes the request by value so that it can be moved into the new transaction. As in
// create_account, the move happens inside the lambda, which may therefore run only once.
models::Transaction create_transaction(AppState& state, models::CreateTransactionRequest request) {
  return run_local(state, [&](Connection& c) {
    return create_transaction::db_work(c, models::Transaction::from_request(std::move(request)));
  });
}

// The filter goes to db_work untouched; no default range or limit is added here.
std::vector<models::Transaction> get_transactions(AppState& state,
                                                  const models::TransactionFilter& filter) {
  return run_local(state, [&](Connection& c) { return get_transactions::db_work(c, filter); });
}

models::Transaction get_transaction(AppState& state, const std::string& id) {
  return run_local(state, [&](Connection& c) { return get_transaction::db_work(c, id); });
}

// The count is made by db_work on the connection, so a caller who wants only the number does not
// have to fetch the list from get_transactions.
int32_t get_transaction_count(AppState& state) {
  return run_local(state, [](Connection& c) { return get_transaction_count::db_work(c); });
}

models::Transaction update_transaction(AppState& state,
                                       const models::UpdateTransactionRequest& request) {
  return run_local(state, [&](Connection& c) { return update_transaction::db_work(c, request); });
}

void delete_transaction(AppState& state, const std::string& id) {
  run_local(state, [&](Connection& c) { delete_transaction::db_work(c, id); });
}

// Uses with_open_database and not run_local, because ops_create_transfer takes the Database itself
// where the db_work bodies take a Connection. batch_categorize_transactions does the same.
models::TransferResult create_transfer(AppState& state,
                                       const models::CreateTransferRequest& request) {
  return with_open_database(
      state, [&](database::Database& db) { return ops_create_transfer(db, request); });
}

// Start comes before end, and both have the same type, so a swap would compile. The order is not
// checked here; the pair goes on to db_work as given.
std::vector<models::CalendarEvent> get_calendar_events(AppState& state, const models::Date& start,
                                                       const models::Date& end) {
  return run_local(state,
                   [&](Connection& c) { return get_calendar_events::db_work(c, start, end); });
}

// Takes no input besides the state: what to categorise and by which rules is found by db_work
// through the connection.
AutoCategorizeResult auto_categorize_transactions(AppState& state) {
  return run_local(state, [](Connection& c) { return auto_categorize_transactions::db_work(c); });
}

// save_rule stays optional all the way down, so ops_batch_categorize_transactions can tell "not
// given" from false. match_uncategorized_only is a plain bool and has to be supplied.
BatchCategorizeResult batch_categorize_transactions(AppState& state, const std::string& keyword,
                                                    const std::string& category_id,
                                                    bool match_uncategorized_only,
                                                    std::optional<bool> save_rule) {
  return with_open_database(state, [&](database::Database& db) {
    return ops_batch_categorize_transactions(db, keyword, category_id, match_uncategorized_only,
                                             save_rule);
  });
}

}  // namespace local

// Wire names are camelCase while the C++ parameters are not, so the two are tied by position
// alone: "categoryId" is the second name because category_id is the second parameter after the
// state. Reordering parameters means reordering the names in that row too.
CommandTable money_commands() {
  return {
      sync_command<&local::create_account>("create_account", "request"),
      sync_command<&local::get_accounts>("get_accounts"),
      sync_command<&local::get_account>("get_account", "id"),
      sync_command<&local::update_account>("update_account", "request"),
      sync_command<&local::delete_account>("delete_account", "id"),
      sync_command<&local::create_transaction>("create_transaction", "request"),
      sync_command<&local::get_transactions>("get_transactions", "filter"),
      sync_command<&local::get_transaction>("get_transaction", "id"),
      sync_command<&local::get_transaction_count>("get_transaction_count"),
      sync_command<&local::update_transaction>("update_transaction", "request"),
      sync_command<&local::delete_transaction>("delete_transaction", "id"),
      sync_command<&local::create_transfer>("create_transfer", "request"),
      sync_command<&local::get_calendar_events>("get_calendar_events", "startDate", "endDate"),
      sync_command<&local::auto_categorize_transactions>("auto_categorize_transactions"),
      sync_command<&local::batch_categorize_transactions>("batch_categorize_transactions",
                                                          "keyword", "categoryId",
                                                          "matchUncategorizedOnly", "saveRule"),
  };
}

}  // namespace vk::commands
