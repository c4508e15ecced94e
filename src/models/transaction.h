// Transaction: one dated movement of money on one account, with its create
// and update requests.
//
// The amount is a magnitude that nothing checks for sign; the direction is
// the transaction type. No value is validated here; the store's foreign keys
// are the only check on the ids. An update never changes the id, created_at,
// row_version, the four links or the import key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/date.h"
#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models {

struct CreateTransactionRequest;

struct Transaction {
  std::string id;
  std::string account_id;
  TransactionType transaction_type = TransactionType::Expense;
  Decimal amount;
  Date date;
  std::string description;
  std::optional<std::string> category_id;
  std::optional<std::string> payee;
  std::optional<std::string> notes;
  TransactionStatus status = TransactionStatus::Cleared;
  bool is_split = false;
  std::optional<std::string> parent_transaction_id;
  std::optional<std::string> recurring_id;
  std::optional<std::string> transfer_account_id;
  std::optional<std::string> transfer_pair_id;
  std::optional<std::string> imported_id;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // Fresh random id, status cleared, not split, no links, created_at ==
  // updated_at from one clock reading, row version 1.
  static Transaction create(std::string account_id, TransactionType transaction_type,
                            Decimal amount, Date date, std::string description);
  // The same with an id already drawn (new_record_ids, for bulk writers).
  static Transaction create_with_id(std::string id, std::string account_id,
                                    TransactionType transaction_type, Decimal amount, Date date,
                                    std::string description);
  // create() with the request's category, payee, notes, status (cleared when
  // absent), other account and split parent. Checks nothing.
  static Transaction from_request(CreateTransactionRequest request);

  static const FieldTable<Transaction>& fields();
};

// The beginnings of a transfer row's description that give its direction;
// a transfer is written with one of them. Neither is a prefix of the other.
inline constexpr std::string_view kTransferTo = "Transfer to";
inline constexpr std::string_view kTransferFrom = "Transfer from";

// Which way a transfer row moves its account's balance, read from its
// description as the balances read it (a plain byte comparison): +1 when it
// begins with kTransferFrom, -1 with kTransferTo, else 0. The one reader of
// a transfer's direction.
inline int8_t transfer_direction(std::string_view description) {
  if (description.starts_with(kTransferFrom)) return 1;
  if (description.starts_with(kTransferTo)) return -1;
  return 0;
}

struct CreateTransactionRequest {
  std::string account_id;
  TransactionType transaction_type = TransactionType::Expense;
  Decimal amount;
  Date date;
  std::string description;
  std::optional<std::string> category_id;
  std::optional<std::string> payee;
  std::optional<std::string> notes;
  std::optional<TransactionStatus> status;
  std::optional<std::string> transfer_account_id;
  std::optional<std::string> parent_transaction_id;

  static const FieldTable<CreateTransactionRequest>& fields();
};

struct UpdateTransactionRequest {
  std::string id;  // used by the caller to load the transaction; not applied
  std::optional<std::string> account_id;
  std::optional<TransactionType> transaction_type;
  std::optional<Decimal> amount;
  std::optional<Date> date;
  std::optional<std::string> description;
  std::optional<std::string> category_id;
  std::optional<std::string> payee;
  std::optional<std::string> notes;
  std::optional<TransactionStatus> status;
  std::optional<bool> is_split;

  // Each present field replaces the transaction's; nothing can be cleared.
  // updated_at and row_version are left to the store. Never fails.
  void apply_to(Transaction& transaction) const;

  static const FieldTable<UpdateTransactionRequest>& fields();
};

}  // namespace vk::models
