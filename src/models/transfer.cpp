#include "models/transfer.h"

namespace vk::models {

const RecordSpec<CreateTransferRequest>& CreateTransferRequest::spec() {
  using R = CreateTransferRequest;
  // clang-format off
  static const RecordSpec<R> s("CreateTransferRequest", {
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

const RecordSpec<TransferResult>& TransferResult::spec() {
  using R = TransferResult;
  // clang-format off
  static const RecordSpec<R> s("TransferResult", {
      field("from_transaction_id", &R::from_transaction_id),
      field("to_transaction_id", &R::to_transaction_id),
      field("transfer_pair_id", &R::transfer_pair_id),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
