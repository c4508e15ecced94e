// The transfer operation's argument and reply records.
//
// CreateTransferRequest is only read: the amount is a magnitude written on
// both halves unchecked, and the same account on both sides decodes fine
// (the operation refuses it). TransferResult is only written.
#pragma once

#include <optional>
#include <string>

#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"

namespace vk::models {

struct CreateTransferRequest {
  std::string from_account_id;
  std::string to_account_id;
  Decimal amount;
  Date date;
  std::optional<std::string> description;  // appended after ": " to both descriptions
  std::optional<std::string> notes;

  static const FieldTable<CreateTransferRequest>& fields();
};

struct TransferResult {
  std::string from_transaction_id;  // the half on the sending account
  std::string to_transaction_id;    // the half on the receiving account
  std::string transfer_pair_id;     // shared by both halves

  static const FieldTable<TransferResult>& fields();
};

}  // namespace vk::models
