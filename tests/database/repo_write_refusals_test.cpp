// Every refusal the store makes of a write says so by its kind
// (refuses_write), so whoever reports it tells it from stored data found
// broken without reading its message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "database/repository/accounts_store.h"
#include "database/repository/store_messages.h"
#include "database/repository/text_limits.h"
#include "database/repository/totals_guard.h"
#include "database/repository/transactions_store.h"
#include "database/settings_store.h"
#include "repo_support.h"

namespace vk::database::testing {
namespace {

namespace repo = repository;
namespace messages = repository::messages;
using models::TransactionType;

// The largest money amount.
const std::string kMax = "79228162514264337593543950335";

class WriteRefusals : public StoreTest {};

TEST_F(WriteRefusals, EachRefusalOfAWriteSaysSoByItsKind) {
  struct Case {
    const char* what;
    std::function<void(Connection&)> write;
    std::string message;
  } cases[] = {
      {"an amount too fine",
       [](Connection&) { repo::require_amount_scale(dec("0.0000000000000000001")); },
       messages::kAmountTooFine},
      {"a text too long",
       [](Connection& c) { repo::create_account(c, account("a-long", std::string(501, 'x'))); },
       repo::text_too_long("account name", 500)},
      {"a setting too long",
       [](Connection& c) { repo::set_setting(c, std::string(201, 'k'), "v"); },
       repo::text_too_long("setting key", 200)},
      {"a balance out of range",
       [](Connection& c) {
         repo::create_account(c, account("a-max", "Max", kMax));
         repo::create_transaction(c, txn("t-max", "a-max", TransactionType::Income, kMax));
         repo::require_readable_balance(c, "a-max");
       },
       messages::kBalanceWouldLeaveRange},
      {"a bulk write's balance",
       [](Connection& c) {
         repo::create_account(c, account("a-max", "Max", kMax));
         repo::BalanceGuard(c).check(txn("t-max", "a-max", TransactionType::Income, kMax));
       },
       messages::kBalanceWouldLeaveRange},
      {"the totals out of range",
       [](Connection& c) {
         repo::create_account(c, account("a-1", "One", kMax));
         repo::create_account(c, account("a-2", "Two", kMax));
         repo::require_readable_totals(c);
       },
       messages::kTotalsWouldLeaveRange},
      {"a bulk write's totals",
       [](Connection& c) {
         repo::create_account(c, account("a-1", "One", kMax));
         repo::TotalsGuard(c).check(dec(kMax));
       },
       messages::kTotalsWouldLeaveRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DatabaseError e = error_of([&] {
      with([&](Connection& conn) {
        conn.execute_batch("SAVEPOINT probe;");
        try {
          c.write(conn);
        } catch (...) {
          conn.execute_batch("ROLLBACK TO probe; RELEASE probe;");
          throw;
        }
        conn.execute_batch("RELEASE probe;");
      });
    });
    EXPECT_TRUE(e.refuses_write());
    EXPECT_EQ(e.kind(), DatabaseError::Kind::InvalidData);
    EXPECT_EQ(e.detail(), c.message);
  }
}

}  // namespace
}  // namespace vk::database::testing
