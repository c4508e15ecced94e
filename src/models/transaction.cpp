/*
 * Builds transactions, applies partial updates to them, and lists the keys of the record and its
 * two requests. Creation runs as a chain: from_request calls create, which draws an id and hands
 * over to create_with_id, where the record is filled and stamped. Updates work in place on a
 * transaction the caller has loaded. Text limits sit on the transaction's table alone, so neither
 * request is measured here.
 */
#include "models/transaction.h"

#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

Transaction Transaction::create(std::string account_id, TransactionType transaction_type,
                                Decimal amount, Date date, std::string description) {
  return create_with_id(new_record_id(), std::move(account_id), transaction_type, amount, date,
                        std::move(description));
}

// Whatever is not assigned here keeps the initializer in the struct, so a changed default there
// reaches all three ways of creating a transaction.
Transaction Transaction::create_with_id(std::string id, std::string account_id,
                                        TransactionType transaction_type, Decimal amount, Date date,
                                        std::string description) {
  Transaction t;
  t.id = std::move(id);
  t.account_id = std::move(account_id);
  t.transaction_type = transaction_type;
  t.amount = amount;
  t.date = date;
  t.description = std::move(description);
  t.created_at = Timestamp::now();
  // Copying keeps both stamps equal; a second clock reading could differ.
  t.updated_at = t.created_at;
  return t;
}

Transaction Transaction::from_request(CreateTransactionRequest request) {
  // Each argument moves a different member, so the order in which the compiler evaluates them does
  // not matter. Account id and description are spent afterwards.
  Transaction t = create(std::move(request.account_id), request.transaction_type, request.amount,
                         request.date, std::move(request.description));
  t.category_id = std::move(request.category_id);
  t.payee = std::move(request.payee);
  t.notes = std::move(request.notes);
  // Repeats the default of the struct's status member. If one changes, the other must follow, or
  // create and from_request would disagree on a transaction given no status.
  t.status = request.status.value_or(TransactionStatus::Cleared);
  t.transfer_account_id = std::move(request.transfer_account_id);
  // Naming a parent does not set is_split, on this row or on the parent. The recurring, pair and
  // import links have no counterpart in the request and stay empty.
  t.parent_transaction_id = std::move(request.parent_transaction_id);
  return t;
}

// Fields are replaced independently, with no adjustment of one to another: a new type leaves
// amount, category and description as they were.
void UpdateTransactionRequest::apply_to(Transaction& t) const {
  if (account_id) t.account_id = *account_id;
  if (transaction_type) t.transaction_type = *transaction_type;
  if (amount) t.amount = *amount;
  if (date) t.date = *date;
  // On a transfer row this text also carries the direction. Replacing "Transfer to savings" with
  // "Rent" turns the result of transfer_direction from -1 to 0.
  if (description) t.description = *description;
  // Without the test, an update that omits the category would erase the stored one, since both
  // sides are optional; payee and notes work alike.
  if (category_id) t.category_id = *category_id;
  if (payee) t.payee = *payee;
  if (notes) t.notes = *notes;
  if (status) t.status = *status;
  // Sets the flag only; no parts are created or removed here.
  if (is_split) t.is_split = *is_split;
}

// Ids and links are marked unlimited, while description, payee and notes each name a limit and the
// label that goes with it.
const FieldTable<Transaction>& Transaction::fields() {
  using R = Transaction;
  // clang-format off
  static const FieldTable<R> s("Transaction", {
      field("id", &R::id).unlimited(),
      field("account_id", &R::account_id).unlimited(),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("date", &R::date),
      field("description", &R::description).limit("description", limits::kName),
      field("category_id", &R::category_id).unlimited(),
      field("payee", &R::payee).limit("payee", limits::kName),
      field("notes", &R::notes).limit("notes", limits::kNotes),
      field("status", &R::status),
      field("is_split", &R::is_split),
      field("parent_transaction_id", &R::parent_transaction_id).unlimited(),
      field("recurring_id", &R::recurring_id).unlimited(),
      field("transfer_account_id", &R::transfer_account_id).unlimited(),
      field("transfer_pair_id", &R::transfer_pair_id).unlimited(),
      field("imported_id", &R::imported_id).unlimited(),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

const FieldTable<CreateTransactionRequest>& CreateTransactionRequest::fields() {
  using R = CreateTransactionRequest;
  // clang-format off
  static const FieldTable<R> s("CreateTransactionRequest", {
      field("account_id", &R::account_id),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("date", &R::date),
      field("description", &R::description),
      field("category_id", &R::category_id),
      field("payee", &R::payee),
      field("notes", &R::notes),
      field("status", &R::status),
      field("transfer_account_id", &R::transfer_account_id),
      field("parent_transaction_id", &R::parent_transaction_id),
  });
  // clang-format on
  return s;
}

// The link and import keys have no rows here, matching apply_to, which never touches them.
const FieldTable<UpdateTransactionRequest>& UpdateTransactionRequest::fields() {
  using R = UpdateTransactionRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateTransactionRequest", {
      field("id", &R::id),
      field("account_id", &R::account_id),
      field("transaction_type", &R::transaction_type),
      field("amount", &R::amount),
      field("date", &R::date),
      field("description", &R::description),
      field("category_id", &R::category_id),
      field("payee", &R::payee),
      field("notes", &R::notes),
      field("status", &R::status),
      field("is_split", &R::is_split),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
