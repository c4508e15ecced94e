/*
 * Builds accounts, applies updates to them and declares the field tables of accounts and their
 * requests. A new account starts from the defaults of create(), over which from_request() lays the
 * values the request carries. An update asking for a balance shifts the opening balance instead,
 * because the balance itself is derived from it and the transactions.
 */
#include "models/account.h"

#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

Account Account::create(std::string name, AccountType account_type) {
  Account a;
  a.id = new_record_id();
  a.name = std::move(name);
  a.account_type = account_type;
  a.currency = "USD";
  a.created_at = Timestamp::now();
  a.updated_at = a.created_at;
  return a;
}

Account Account::from_request(CreateAccountRequest request) {
  Account a = create(std::move(request.name), request.account_type);
  if (request.starting_balance) {
    a.starting_balance = *request.starting_balance;
    // A new account has no transactions yet, so its balance equals its opening balance.
    a.balance = *request.starting_balance;
  }
  if (request.currency) a.currency = std::move(*request.currency);
  a.institution = std::move(request.institution);
  a.account_number_last4 = std::move(request.account_number_last4);
  return a;
}

void UpdateAccountRequest::apply_to(Account& account) const {
  // Work on a copy so that an amount overflow leaves the account untouched.
  Account next = account;
  if (name) next.name = *name;
  if (account_type) next.account_type = *account_type;
  // The balance the store will derive once the new opening balance is kept.
  Decimal derived = next.balance;
  if (starting_balance) {
    // A new opening balance moves the derived balance by the same amount: opening 100, balance 150
    // and a new opening of 120 give 170. Without a requested balance this is skipped, and
    // next.balance keeps its old value until the store derives it again.
    if (balance) derived = next.balance + (*starting_balance - next.starting_balance);
    next.starting_balance = *starting_balance;
  }
  if (balance) {
    // Continuing that example, a requested balance of 200 makes the opening balance 120 + (200 -
    // 170) = 150, which with the transactions' 50 comes to 200. When no opening balance was given,
    // derived is simply the current balance.
    next.starting_balance = next.starting_balance + (*balance - derived);
    next.balance = *balance;
  }
  if (currency) next.currency = *currency;
  // Absent means unchanged, so an institution can be replaced here but not removed; the same holds
  // for the last digits.
  if (institution) next.institution = *institution;
  if (account_number_last4) next.account_number_last4 = *account_number_last4;
  if (is_active) next.is_active = *is_active;
  account = std::move(next);
}

// The table is built on the first call and shared by later ones; the language makes that first
// initialisation thread-safe.
const FieldTable<Account>& Account::fields() {
  using R = Account;
  // clang-format off
  static const FieldTable<R> s("Account", {
      field("id", &R::id).unlimited(),
      field("name", &R::name).limit("account name", limits::kName),
      field("account_type", &R::account_type),
      field("starting_balance", &R::starting_balance).def_empty(),
      field("balance", &R::balance).def_empty(),
      field("currency", &R::currency).limit("currency", limits::kCurrency),
      field("institution", &R::institution).limit("institution", limits::kName),
      field("account_number_last4", &R::account_number_last4)
          .limit("account number's last digits", limits::kShortCode),
      field("is_active", &R::is_active),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

const FieldTable<CreateAccountRequest>& CreateAccountRequest::fields() {
  using R = CreateAccountRequest;
  // clang-format off
  static const FieldTable<R> s("CreateAccountRequest", {
      field("name", &R::name),
      field("account_type", &R::account_type),
      field("starting_balance", &R::starting_balance).alias("balance"),
      field("currency", &R::currency),
      field("institution", &R::institution),
      field("account_number_last4", &R::account_number_last4),
  });
  // clang-format on
  return s;
}

const FieldTable<UpdateAccountRequest>& UpdateAccountRequest::fields() {
  using R = UpdateAccountRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateAccountRequest", {
      field("id", &R::id),
      field("name", &R::name),
      field("account_type", &R::account_type),
      field("starting_balance", &R::starting_balance),
      field("balance", &R::balance),
      field("currency", &R::currency),
      field("institution", &R::institution),
      field("account_number_last4", &R::account_number_last4),
      field("is_active", &R::is_active),
  });
  // clang-format on
  return s;
}

}  // namespace vk::models
