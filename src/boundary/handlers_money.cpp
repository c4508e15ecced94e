/*
 * Turns JSON calls about accounts, transactions, transfers and the calendar into database work and
 * encodes the results. Arguments are decoded first, so a malformed call is refused before a
 * connection is taken. Creates and updates hand a body and a reader to create_record or
 * update_record, together with a WriteTarget that describes the record. Deletes and transfers run
 * their body first and then call after_delete, which must come last because it tells others of a
 * change that has to be in the store by then.
 */
#include "boundary/handlers_money.h"

#include <optional>
#include <string>
#include <utility>

#include "boundary/arguments.h"
#include "boundary/boundary_error.h"
#include "boundary/dispatch.h"
#include "boundary/record_args.h"
#include "boundary/write_bookkeeping.h"
#include "commands/ops_money.h"
#include "database/database_error.h"
#include "models/account.h"
#include "models/date.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"
#include "models/transfer.h"

namespace vk::boundary::money {
namespace {

using args::ById;
using args::Wrapped;
using database::Connection;
using database::DatabaseError;
using models::Json;

// The filter is not optional: a call without the key is refused, while an empty object under it is
// accepted.
struct Filtered {
  models::TransactionFilter filter;

  static const models::RecordSpec<Filtered>& spec() {
    static const models::RecordSpec<Filtered> s("Filtered",
                                                {models::field("filter", &Filtered::filter)});
    return s;
  }
};

// Both dates must be given, since neither field is optional.
struct Dated {
  models::Date start_date;
  models::Date end_date;

  static const models::RecordSpec<Dated>& spec() {
    static const models::RecordSpec<Dated> s("Dated",
                                             {
                                                 models::field("startDate", &Dated::start_date),
                                                 models::field("endDate", &Dated::end_date),
                                             });
    return s;
  }
};

// Describes an account to the write helpers: word for the notices, table, area and the lease kind
// that its writes release.
const WriteTarget kAccount{
    "account", RecordTable::Accounts, Area::Money, LeasableWire::Account, {}};
// Transactions have no lease kind, hence the nullopt; h_delete_transaction passes the same to
// after_delete.
const WriteTarget kTransaction{
    "transaction", RecordTable::Transactions, Area::Money, std::nullopt, {}};

Json deleted_reply() { return Json{{"deleted", true}}; }

// Serves both h_get_account and the read-back after a write, so a client gets the same record form
// from either.
models::Account read_account(Connection& c, const std::string& id) {
  return commands::get_account::db_work(c, id);
}
models::Transaction read_transaction(Connection& c, const std::string& id) {
  return commands::get_transaction::db_work(c, id);
}

}  // namespace

models::OrderedJson h_create_account(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::CreateAccountRequest>>(args);
  models::Account account = models::Account::from_request(std::move(decoded.request));
  // The body gives back just the id, because the record it returns predates the stamp. The reader
  // then fetches the row again: inserted at version 1, stamped to 2, replied with 2. The body
  // moves the account out of its capture, so it must not be run a second time.
  return encode_result(create_record(
      ctx, kAccount,
      [&](Connection& c) { return commands::create_account::db_work(c, std::move(account)).id; },
      read_account));
}

models::OrderedJson h_get_accounts(HandlerContext& ctx, Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::get_accounts::db_work(c); }));
}

models::OrderedJson h_get_account(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  return encode_result(
      ctx.database.with_connection([&](Connection& c) { return read_account(c, decoded.id); }));
}

models::OrderedJson h_update_account(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::UpdateAccountRequest>>(args);
  const auto& request = decoded.request;
  // The raw args go along beside the decoded request, because expected_row_version lies next to
  // "request" and not inside it. With a stored version of 4 and an expected 4, the write makes it
  // 5 and the stamp 6, and the reply carries 6. The request is a reference into decoded, which
  // therefore has to live until update_record returns.
  return encode_result(update_record(
      ctx, kAccount, request.id, args,
      [&](Connection& c) { commands::update_account::db_work(c, request); }, read_account));
}

models::OrderedJson h_delete_account(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  ctx.database.with_connection(
      [&](Connection& c) { commands::delete_account::db_work(c, decoded.id); });
  // Reached only if the delete did not throw. The lease kind is written out here as well as in
  // kAccount, so a change to one needs the other.
  after_delete(ctx, Area::Money, kAccount.record_word, decoded.id, LeasableWire::Account);
  return deleted_reply();
}

models::OrderedJson h_create_transaction(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::CreateTransactionRequest>>(args);
  models::Transaction transaction = models::Transaction::from_request(std::move(decoded.request));
  return encode_result(create_record(
      ctx, kTransaction,
      [&](Connection& c) {
        // Moves the captured transaction, so this body too can run just once.
        return commands::create_transaction::db_work(c, std::move(transaction)).id;
      },
      read_transaction));
}

models::OrderedJson h_get_transactions(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Filtered>(args);
  return encode_result(ctx.database.with_connection(
      [&](Connection& c) { return commands::get_transactions::db_work(c, decoded.filter); }));
}

models::OrderedJson h_get_transaction(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  return encode_result(
      ctx.database.with_connection([&](Connection& c) { return read_transaction(c, decoded.id); }));
}

models::OrderedJson h_get_transaction_count(HandlerContext& ctx, Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::get_transaction_count::db_work(c); }));
}

models::OrderedJson h_update_transaction(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::UpdateTransactionRequest>>(args);
  const auto& request = decoded.request;
  return encode_result(update_record(
      ctx, kTransaction, request.id, args,
      [&](Connection& c) { commands::update_transaction::db_work(c, request); }, read_transaction));
}

models::OrderedJson h_delete_transaction(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<ById>(args);
  ctx.database.with_connection(
      [&](Connection& c) { commands::delete_transaction::db_work(c, decoded.id); });
  after_delete(ctx, Area::Money, kTransaction.record_word, decoded.id, std::nullopt);
  return deleted_reply();
}

// The body takes the database itself and not a connection, so none is held here around the call.
models::OrderedJson h_create_transfer(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Wrapped<models::CreateTransferRequest>>(args);
  models::TransferResult result;
  try {
    result = commands::ops_create_transfer(ctx.database, decoded.request);
  } catch (const DatabaseError& e) {
    // Store failures inside the body also come out as invalid, unlike in the other handlers, which
    // let a DatabaseError pass.
    throw BoundaryError::invalid(e.what());
  }
  // Though named for deletes, after_delete fits these two new rows: it announces a change without
  // stamping it, so both stay at version 1. It stands outside the try, so a failed transfer
  // announces neither half.
  after_delete(ctx, Area::Money, kTransaction.record_word, result.from_transaction_id,
               std::nullopt);
  after_delete(ctx, Area::Money, kTransaction.record_word, result.to_transaction_id, std::nullopt);
  return encode_result(result);
}

models::OrderedJson h_get_calendar_events(HandlerContext& ctx, Json args) {
  auto decoded = decode_args<Dated>(args);
  return encode_result(ctx.database.with_connection([&](Connection& c) {
    return commands::get_calendar_events::db_work(c, decoded.start_date, decoded.end_date);
  }));
}

}  // namespace vk::boundary::money
