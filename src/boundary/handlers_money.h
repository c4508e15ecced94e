// The handlers of the money operations: accounts, transactions, transfers,
// the transaction count and the calendar. The registry settles access and
// the maintenance sign before any of them runs; each reads its arguments
// (decode_args), runs the shared operation body of commands/ops_money.h and
// does the write bookkeeping of write_bookkeeping.h.
//
//   create_account, create_transaction   {"request"}; the record read back
//                                         after the stamp (row_version 2)
//   update_account, update_transaction   {"request", "expected_row_version"?};
//                                         the record read back (two versions
//                                         up: the write and the stamp)
//   delete_account, delete_transaction   {"id"}; {"deleted": true}, also for
//                                         an id without a row. No stamp; a
//                                         deleted account's version rises by
//                                         one, a transfer's other half goes
//                                         with it without a notice of its own
//   create_transfer                      {"request"}; the TransferResult. Both
//                                         rows stay unstamped at version 1,
//                                         one notice each, source first. Any
//                                         failure of the body is invalid with
//                                         its text
//   get_accounts, get_transaction_count  arguments never read
//   get_account, get_transaction         {"id"}
//   get_transactions                     {"filter"}, required (may be {})
//   get_calendar_events                  {"startDate", "endDate"}; a range of
//                                         more than 100 years is invalid
//
// Only account writes release leases (the actor's account leases, on every
// account). Every notice is in the area money. A store failure is an
// internal refusal with the store's text; a change that a body refuses by
// its own rule (a transfer row's description) is invalid.
#pragma once

#include "boundary/registry.h"

namespace vk::boundary::money {

models::OrderedJson h_create_account(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_accounts(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_account(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_account(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_account(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_transaction(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_transactions(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_transaction(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_transaction_count(HandlerContext& ctx, models::Json args);
models::OrderedJson h_update_transaction(HandlerContext& ctx, models::Json args);
models::OrderedJson h_delete_transaction(HandlerContext& ctx, models::Json args);
models::OrderedJson h_create_transfer(HandlerContext& ctx, models::Json args);
models::OrderedJson h_get_calendar_events(HandlerContext& ctx, models::Json args);

}  // namespace vk::boundary::money
