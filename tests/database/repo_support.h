// Fixtures of the record-family store tests: an open budget in a temporary
// folder under a fixed clock, and small makers of records.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/database.h"
#include "db_support.h"
#include "models/account.h"
#include "models/decimal.h"
#include "models/transaction.h"

namespace vk::database::testing {

// Tests depend on this exact value: an unreadable end date, for instance, is expected to read as
// 2024-06-30.
constexpr const char* kNow = "2024-06-30T12:00:00+00:00";

// These three makers dereference the parse result directly, so they must be given well-formed
// text.
inline models::Decimal dec(const std::string& text) { return *models::Decimal::parse(text); }
inline models::Date day(const std::string& text) { return *models::Date::parse(text); }
inline models::Timestamp stamp(const std::string& text) {
  return *models::Timestamp::parse_stored(text);
}

// Runs body and returns the DatabaseError it throws (failing the test when
// it throws none).
template <class F>
DatabaseError error_of(F&& body) {
  // Only a DatabaseError is caught; any other exception passes on and fails the test by itself.
  try {
    body();
  } catch (const DatabaseError& e) {
    return e;
  }
  ADD_FAILURE() << "no DatabaseError was thrown";
  // A dummy error lets the caller's own checks run on after the failure is noted.
  return DatabaseError::message("<none>");
}

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : db_(tmp_ / "vornkettle.db") {}

  template <class F>
  auto with(F&& work) {
    return db_.with_connection(std::forward<F>(work));
  }
  void sql(const std::string& script) {
    with([&](Connection& c) { c.execute_batch(script); });
  }
  std::string one(const std::string& query) {
    return with([&](Connection& c) { return scalar(c, query); });
  }
  std::vector<std::string> col(const std::string& query) {
    return with([&](Connection& c) { return column(c, query); });
  }

  // The order matters: the database is built from the folder and after the clock is set, and as
  // members are destroyed in reverse, it goes before either of them.
  TempDir tmp_;
  FixedClock clock_{kNow};
  Database db_;
};

inline models::Account account(const std::string& id, const std::string& name,
                               const std::string& starting = "0") {
  auto a = models::Account::create(name, models::AccountType::Checking);
  a.id = id;
  // Both figures start alike, as an account without transactions has nothing to add.
  a.starting_balance = a.balance = dec(starting);
  return a;
}

inline models::Transaction txn(const std::string& id, const std::string& account_id,
                               models::TransactionType type, const std::string& amount,
                               const std::string& date = "2024-06-01",
                               const std::string& description = "Groceries") {
  auto t = models::Transaction::create(account_id, type, dec(amount), day(date), description);
  t.id = id;
  return t;
}

}  // namespace vk::database::testing
