/*
 * Gives the transfer's request and its result a field table each, pairing key names with members
 * for the record codec.
 */
#include "models/transfer.h"

namespace vk::models {

// Both account ids are strings, so swapping their members would still compile and reverse the
// transfer's direction.
const FieldTable<CreateTransferRequest>& CreateTransferRequest::fields() {
  using R = CreateTransferRequest;
  // clang-format off
  static const FieldTable<R> s("CreateTransferRequest", {
      field("from_account_id", &R::from_account_id),
      field("to_account_id", &R::to_account_id),
      field("amount", &R::amount),
      field("date", &R::date),
      field("description", &R::description),
      field("notes", &R::notes),
  });
  // clang-format on
  return s;
}

// All three members are strings: the compiler cannot catch a key bound to the wrong id.
const FieldTable<TransferResult>& TransferResult::fields() {
  using R = TransferResult;
  // clang-format off
  static const FieldTable<R> s("TransferResult", {
      field("from_transaction_id", &R::from_transaction_id),
      field("to_transaction_id", &R::to_transaction_id),
      field("transfer_pair_id", &R::transfer_pair_id),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
