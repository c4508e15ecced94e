// Account: one place where money is kept or owed, with its create and update
// requests.
//
// starting_balance is stored; balance is derived by the store from the
// account's transactions whenever the account is read and is never stored,
// though it is written in every JSON form. Nothing here validates text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/decimal.h"
#include "models/enums.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models {

struct CreateAccountRequest;

struct Account {
  std::string id;
  std::string name;
  AccountType account_type = AccountType::Other;
  Decimal starting_balance;
  Decimal balance;
  std::string currency;
  std::optional<std::string> institution;
  std::optional<std::string> account_number_last4;
  bool is_active = true;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // Fresh random id, both balances 0, currency "USD", active, created_at ==
  // updated_at from one clock reading, row version 1.
  static Account create(std::string name, AccountType account_type);
  // create() with the request's name and type; a given starting balance sets
  // both balances, a given currency replaces "USD", institution and last
  // digits are taken over as they are.
  static Account from_request(CreateAccountRequest request);

  static const FieldTable<Account>& fields();
};

struct CreateAccountRequest {
  std::string name;
  AccountType account_type = AccountType::Other;
  std::optional<Decimal> starting_balance;  // also read from the key "balance"
  std::optional<std::string> currency;
  std::optional<std::string> institution;
  std::optional<std::string> account_number_last4;

  static const FieldTable<CreateAccountRequest>& fields();
};

struct UpdateAccountRequest {
  std::string id;  // used by the caller to load the account; not applied
  std::optional<std::string> name;
  std::optional<AccountType> account_type;
  std::optional<Decimal> starting_balance;
  std::optional<Decimal> balance;
  std::optional<std::string> currency;
  std::optional<std::string> institution;
  std::optional<std::string> account_number_last4;
  std::optional<bool> is_active;

  // Applies the present fields to an account as read from the store (its
  // balance derived). starting_balance sets the opening balance outright;
  // balance moves the opening balance by the difference to the wanted
  // balance, so that the account read back shows exactly that balance. When
  // both are given, the difference is measured against the balance the new
  // opening balance implies, and the requested balance still wins.
  // Timestamps and row version are left to the store.
  // Throws DecimalError when an amount leaves the range of money amounts;
  // the account is then unchanged.
  void apply_to(Account& account) const;

  static const FieldTable<UpdateAccountRequest>& fields();
};

}  // namespace vk::models
