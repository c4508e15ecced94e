// The money commands end to end through the built headless driver: two
// accounts, a transfer between them, and the balances the listing shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

using DataFolder = vk::testing::TempDir;

// The driver kept running on one data folder, asked one command at a time.
using Session = vk::testing::InvokeSession;

// The balance travels as text, so the two accounts can start from 500.00 and 20, with and without
// decimals.
Json account_request(const std::string& name, const std::string& balance) {
  return {
      {"request", {{"name", name}, {"account_type", "checking"}, {"starting_balance", balance}}}};
}

// The driver stays up for the whole test, so the ids from the first replies can be used in the
// later requests.
TEST(MoneyEndToEnd, ATransferMovesBothBalancesInTheListing) {
  DataFolder folder;
  Session vk(folder.path());
  EXPECT_EQ(vk.ok("init_app"), nullptr);
  const std::string checking = vk.ok("create_account", account_request("Checking", "500.00"))["id"];
  const std::string savings = vk.ok("create_account", account_request("Savings", "20"))["id"];

  Json result = vk.ok("create_transfer", {{"request",
                                           {{"from_account_id", checking},
                                            {"to_account_id", savings},
                                            {"amount", "125.50"},
                                            {"date", "2024-06-01"},
                                            {"description", "Rainy day"}}}});
  // Stops here with the reply printed, since nothing below means much without a transfer.
  ASSERT_TRUE(result.contains("transfer_pair_id")) << result.dump();

  Json accounts = vk.ok("get_accounts");
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]["name"], "Checking");
  // 500.00 less 125.50 is 374.50, while the starting balance stays as it was entered: the movement
  // lives in the transactions.
  EXPECT_EQ(accounts[0]["balance"], "374.50");
  EXPECT_EQ(accounts[0]["starting_balance"], "500.00");
  EXPECT_EQ(accounts[1]["name"], "Savings");
  // 20 plus 125.50 is 145.50.
  EXPECT_EQ(accounts[1]["balance"], "145.50");

  // One transfer is stored as two rows, one for each account, and each description names the other
  // account.
  Json rows = vk.ok("get_transactions", {{"filter", Json::object()}});
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> texts = {rows[0]["description"], rows[1]["description"]};
  // Sorted so that the check does not depend on which half is listed first; "from" sorts before
  // "to".
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Transfer from Checking: Rainy day",
                                             "Transfer to Savings: Rainy day"}));

  // Asked with ask because a refusal is expected here, and the err text is compared with it.
  EXPECT_EQ(vk.ask("create_transfer", {{"request",
                                        {{"from_account_id", savings},
                                         {"to_account_id", savings},
                                         {"amount", "1"},
                                         {"date", "2024-06-01"}}}}),
            (nlohmann::json{{"err", "Cannot transfer to the same account"}}));
  // The driver must still exit with 0 although one command was refused.
  EXPECT_EQ(vk.finish(), 0);
}

}  // namespace
