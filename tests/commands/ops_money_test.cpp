// The money operations never accept a write after which an account's
// balance could not be read, and such a refusal stores nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

// The largest money amount, and the smallest step of the finest scale.
const std::string kMax = "79228162514264337593543950335";
const std::string kTiny = "0.0000000000000000000000000001";
const std::string kRefused =
    "Invalid data: this would put the account's balance outside the range of money amounts";

struct Refused {
  const char* name;
  // Builds what the case needs and returns the write that must be refused.
  std::function<std::function<std::string(Budget&)>(Budget&)> setup;
};

TEST(OpsMoneyBalanceRange, WritesThatWouldMakeABalanceUnreadableAreRefused) {
  const Refused cases[] = {
      {"the smallest amount on an account holding 8",
       [](Budget& b) {
         const std::string a = b.account("A", "8");
         return [a](Budget& b) {
           return b
               .err("create_transaction", {{"request",
                                            {{"account_id", a},
                                             {"transaction_type", "income"},
                                             {"amount", kTiny},
                                             {"date", "2024-01-01"},
                                             {"description", "tiny"}}}})
               .get<std::string>();
         };
       }},
      {"the largest amount on an account with a balance",
       [](Budget& b) {
         const std::string a = b.account("A", "1");
         return [a](Budget& b) {
           return b
               .err("create_transaction", {{"request",
                                            {{"account_id", a},
                                             {"transaction_type", "income"},
                                             {"amount", kMax},
                                             {"date", "2024-01-01"},
                                             {"description", "huge"}}}})
               .get<std::string>();
         };
       }},
      {"a transfer whose incoming half overflows",
       [](Budget& b) {
         const std::string from = b.account("From");
         const std::string to = b.account("To", "1");
         return [from, to](Budget& b) {
           return b
               .err("create_transfer", {{"request",
                                         {{"from_account_id", from},
                                          {"to_account_id", to},
                                          {"amount", kMax},
                                          {"date", "2024-01-01"}}}})
               .get<std::string>();
         };
       }},
      {"an update that raises an amount",
       [](Budget& b) {
         const std::string a = b.account("A", "1");
         const std::string t = b.transaction(a, "income", "1", "2024-01-01", "small");
         return [t](Budget& b) {
           return b.err("update_transaction", {{"request", {{"id", t}, {"amount", kMax}}}})
               .get<std::string>();
         };
       }},
      {"an update that moves a row to another account",
       [](Budget& b) {
         const std::string a = b.account("A");
         const std::string full = b.account("Full", kMax);
         const std::string t = b.transaction(a, "income", "1", "2024-01-01", "one");
         return [t, full](Budget& b) {
           return b.err("update_transaction", {{"request", {{"id", t}, {"account_id", full}}}})
               .get<std::string>();
         };
       }},
      {"a delete that takes away the row keeping the balance in range",
       [](Budget& b) {
         const std::string a = b.account("A", kMax);
         const std::string out = b.transaction(a, "expense", kMax, "2024-01-01", "out");
         b.transaction(a, "income", kMax, "2024-01-02", "in");
         return [out](Budget& b) {
           return b.err("delete_transaction", {{"id", out}}).get<std::string>();
         };
       }},
      {"a starting balance that the transactions push out of range",
       [](Budget& b) {
         const std::string a = b.account("A");
         b.transaction(a, "income", "5", "2024-01-01", "five");
         return [a](Budget& b) {
           return b.err("update_account", {{"request", {{"id", a}, {"starting_balance", kMax}}}})
               .get<std::string>();
         };
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Budget b;
    auto write = c.setup(b);
    const std::string accounts_before = b.ok("get_accounts").dump();
    const std::string transactions_before =
        b.ok("get_transactions", {{"filter", Json::object()}}).dump();
    EXPECT_EQ(write(b), kRefused);
    // Nothing changed, and everything still reads.
    EXPECT_EQ(b.ok("get_accounts").dump(), accounts_before);
    EXPECT_EQ(b.ok("get_transactions", {{"filter", Json::object()}}).dump(), transactions_before);
  }
}

TEST(OpsMoneyBalanceRange, AnAccountUpdateRefusedKeepsTheRowAndLaterUpdatesWork) {
  Budget b;
  const std::string a = b.account("Old name");
  b.transaction(a, "income", "5", "2024-01-01", "five");
  EXPECT_EQ(b.err("update_account",
                  {{"request", {{"id", a}, {"name", "New name"}, {"starting_balance", kMax}}}}),
            kRefused);
  auto stored = b.ok("get_account", {{"id", a}});
  EXPECT_EQ(stored["name"], "Old name");
  EXPECT_EQ(stored["starting_balance"], "0");
  EXPECT_EQ(stored["row_version"], 1);
  auto renamed = b.ok("update_account", {{"request", {{"id", a}, {"name", "New name"}}}});
  EXPECT_EQ(renamed["name"], "New name");
  EXPECT_EQ(renamed["balance"], "5");
  EXPECT_EQ(renamed["row_version"], 2);
}

TEST(OpsMoneyBalanceRange, WritesUpToTheEdgeOfTheRangeAreAccepted) {
  Budget b;
  const std::string a = b.account("A", "8");
  b.transaction(a, "expense", "8", "2024-01-01", "all of it");
  EXPECT_EQ(b.balance(a), "0");
  b.transaction(a, "income", kMax, "2024-01-02", "all");
  EXPECT_EQ(b.balance(a), kMax);
  const std::string other = b.account("B");
  b.ok("create_transfer", {{"request",
                            {{"from_account_id", a},
                             {"to_account_id", other},
                             {"amount", kMax},
                             {"date", "2024-01-03"}}}});
  EXPECT_EQ(b.balance(a), "0");
  EXPECT_EQ(b.balance(other), kMax);
}

}  // namespace
}  // namespace vk::commands
