// Accounts through the commands: the replies, the derived balance, the
// soft delete, and the failures every money and structure command shares.
#include <gtest/gtest.h>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::App;
using testing::Budget;
using testing::Json;
using testing::TempDir;

// Sends account commands as JSON requests and compares the replies, with a new budget for each
// test. The balance is followed as the starting balance plus the transactions, so an edit of the
// balance is kept as a moved starting balance, and a refused edit leaves the account as it was. A
// deleted account drops out of the list but can still be fetched by its id. The last tests run
// tables of commands through shared failures: an unknown id, a budget not yet opened and a missing
// argument key.
TEST(MoneyAccounts, CreateListGetAndDeactivate) {
  Budget b;
  auto made = b.ok("create_account", {{"request",
                                       {{"name", "Savings"},
                                        {"account_type", "savings"},
                                        {"balance", "12.50"},
                                        {"institution", "Local Bank"}}}});
  EXPECT_EQ(made["starting_balance"], "12.50");  // "balance" is the second name of the key
  EXPECT_EQ(made["balance"], "12.50");
  EXPECT_EQ(made["currency"], "USD");
  EXPECT_EQ(made["row_version"], 1);
  EXPECT_EQ(made["is_active"], true);
  const std::string savings = made["id"];
  // Made after Savings but sorted before it, so the order of the list below cannot be the order of
  // creation.
  const std::string checking = b.account("Checking", "3");

  auto listed = b.ok("get_accounts");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Checking");  // by name
  EXPECT_EQ(listed[1]["id"], savings);
  EXPECT_EQ(listed[1]["institution"], "Local Bank");

  EXPECT_EQ(b.ok("delete_account", {{"id", savings}}), nullptr);
  // An unknown id gets the same null reply as a real one, so only the list that follows shows what
  // was deleted.
  EXPECT_EQ(b.ok("delete_account", {{"id", "no-such-account"}}), nullptr);
  listed = b.ok("get_accounts");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], checking);
  auto gone = b.ok("get_account", {{"id", savings}});
  EXPECT_EQ(gone["is_active"], false);
  EXPECT_EQ(gone["name"], "Savings");
}

TEST(MoneyAccounts, BalanceIsDerivedAndAnUpdateOfItMovesTheStartingBalance) {
  Budget b;
  const std::string a = b.account("Checking", "100");
  b.transaction(a, "income", "200", "2024-03-01", "Pay");
  b.transaction(a, "expense", "50", "2024-03-02", "Food");
  // 100 + 200 - 50 = 250. The expense is given as a positive amount, and its type makes it lower
  // the balance.
  EXPECT_EQ(b.balance(a), "250");

  auto updated = b.ok("update_account", {{"request", {{"id", a}, {"balance", "500"}}}});
  EXPECT_EQ(updated["balance"], "500");
  // The wanted 500 is 250 more than the derived 250, so the starting balance moves by the same
  // step, from 100 to 350; then 350 + 200 - 50 = 500.
  EXPECT_EQ(updated["starting_balance"], "350");
  // The request held no name, and a key left out keeps its stored value.
  EXPECT_EQ(updated["name"], "Checking");
  EXPECT_EQ(updated["row_version"], 2);  // read back after the write
  EXPECT_EQ(b.balance(a), "500");

  updated = b.ok("update_account", {{"request", {{"id", a}, {"starting_balance", "0"}}}});
  // Setting the starting balance directly leaves the transactions to make up the rest: 0 + 200 -
  // 50 = 150.
  EXPECT_EQ(updated["balance"], "150");

  // Neither balance key is sent, so the 150 must survive an edit of the other fields.
  updated = b.ok("update_account",
                 {{"request", {{"id", a}, {"name", "Main"}, {"institution", nullptr}}}});
  EXPECT_EQ(updated["name"], "Main");
  EXPECT_EQ(updated["balance"], "150");
}

TEST(MoneyAccounts, AnUpdateOutsideTheMoneyRangeIsRefusedAndChangesNothing) {
  Budget b;
  // The account can hold this amount, but the step up to its positive counterpart is twice as
  // large, 158456325028528675187087900670.
  const std::string a = b.account("Checking", "-79228162514264337593543950335");
  // The whole reply is kept for comparison, so a refused update may not raise row_version either.
  const auto before = b.ok("get_account", {{"id", a}});
  // The step from the balance to the wanted one is itself beyond the range.
  auto e = b.err("update_account",
                 {{"request", {{"id", a}, {"balance", "79228162514264337593543950335"}}}});
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(e.get<std::string>().rfind("Invalid data: ", 0), 0u) << e;
  EXPECT_EQ(b.ok("get_account", {{"id", a}}), before);
}

TEST(MoneyAccounts, UnknownIdsAreRecordNotFound) {
  Budget b;
  // A real account for the transfer's source, so that the destination is the only unknown id in
  // that request.
  const std::string a = b.account("Checking");
  const std::string t = b.transaction(a, "expense", "1", "2024-01-01", "x");
  for (auto [command, args] : std::vector<std::pair<const char*, Json>>{
           {"get_account", {{"id", "nope"}}},
           {"update_account", {{"request", {{"id", "nope"}, {"name", "X"}}}}},
           {"get_transaction", {{"id", "nope"}}},
           {"update_transaction", {{"request", {{"id", "nope"}, {"notes", "n"}}}}},
           {"get_category", {{"id", "nope"}}},
           {"update_category", {{"request", {{"id", "nope"}, {"name", "X"}}}}},
           {"create_transfer",
            {{"request",
              {{"from_account_id", a},
               {"to_account_id", "nope"},
               {"amount", "1"},
               {"date", "2024-01-01"}}}}},
       }) {
    EXPECT_EQ(b.err(command, args), "Record not found") << command;
  }
  // The notes sent for the unknown id must not have landed on the one transaction that exists.
  EXPECT_EQ(b.get_transaction(t)["notes"], nullptr);
}

TEST(MoneyAccounts, EveryCommandWaitsForTheBudgetToBeOpened) {
  // A bare App is used in place of Budget, and no command that opens the database is sent before
  // the table runs.
  TempDir dir;
  App app(dir.path());
  const Json request = {{"request", Json::object()}};
  // Some arguments are odd in themselves, such as a transfer from an account to itself or a blank
  // keyword. The unopened database must be reported ahead of anything about them.
  for (auto [command, args] : std::vector<std::pair<const char*, Json>>{
           {"get_accounts", {}},
           {"get_transaction_count", {}},
           {"create_transfer",
            {{"request",
              {{"from_account_id", "a"},
               {"to_account_id", "a"},
               {"amount", "1"},
               {"date", "2024-01-01"}}}}},
           {"get_calendar_events", {{"startDate", "2024-01-01"}, {"endDate", "2024-01-31"}}},
           {"auto_categorize_transactions", {}},
           {"batch_categorize_transactions",
            {{"keyword", " "}, {"categoryId", "c"}, {"matchUncategorizedOnly", true}}},
           {"get_categories", {}},
           {"get_user_category_rules", {}},
           {"create_category_rule", {{"categoryId", "c"}, {"pattern", "p"}}},
           {"delete_user_category_rule", {{"ruleId", "r"}}},
       }) {
    EXPECT_EQ(app.err(command, args), "Database not initialized") << command;
  }
}

TEST(MoneyAccounts, ArgumentKeysAreTheCamelCaseOnes) {
  Budget b;
  struct Case {
    const char* command;
    Json args;
    const char* missing;
  };
  // Each case lacks one required key. The rule deletion does send an id, but under the key id,
  // which does not stand in for ruleId.
  for (const auto& c : std::vector<Case>{
           {"get_calendar_events", {{"startDate", "2024-01-01"}}, "endDate"},
           {"batch_categorize_transactions",
            {{"keyword", "k"}, {"categoryId", "c"}},
            "matchUncategorizedOnly"},
           {"create_category_rule", {{"pattern", "p"}}, "categoryId"},
           {"delete_user_category_rule", {{"id", "r"}}, "ruleId"},
           {"get_transactions", Json::object(), "filter"},
       }) {
    // For the last case the text reads: invalid args `filter` for command `get_transactions`:
    // command get_transactions missing required key filter.
    EXPECT_EQ(b.err(c.command, c.args), std::string("invalid args `") + c.missing +
                                            "` for command `" + c.command + "`: command " +
                                            c.command + " missing required key " + c.missing);
  }
}

}  // namespace
}  // namespace vk::commands
