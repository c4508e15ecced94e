// The money operations through boundary_invoke in the built headless
// driver, as the interface sends them: accounts, a transfer, the notices a
// reader catches up on, and refusals that come back as replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;

// The driver kept running on one data folder, asked one line at a time, so
// that later lines can use the ids earlier replies gave.
using Session = vk::testing::InvokeSession;

Json account(const std::string& name, const std::string& balance) {
  return {
      {"request", {{"name", name}, {"account_type", "checking"}, {"starting_balance", balance}}}};
}

}  // namespace

TEST(BoundaryMoneyEndToEnd, ATransferThroughTheLocalBoundaryWithItsNoticesAndRefusals) {
  vk::testing::TempDir folder;
  Session vk(folder.path());
  EXPECT_EQ(vk.send({{"command", "init_app"}}), Json({{"ok", nullptr}}));
  Json mark = vk.value("news_catch_up", Json::object())["mark"];

  Json checking = vk.value("create_account", account("Checking", "500.00"));
  Json savings = vk.value("create_account", account("Savings", "20"));
  EXPECT_EQ(checking["row_version"], 2);
  const std::string from = checking["id"], to = savings["id"];

  Json transfer = vk.value("create_transfer", {{"request",
                                                {{"from_account_id", from},
                                                 {"to_account_id", to},
                                                 {"amount", "125.50"},
                                                 {"date", "2024-06-01"}}}});
  Json listed = vk.value("get_accounts", nullptr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Checking");
  EXPECT_EQ(listed[0]["balance"], "374.50");
  EXPECT_EQ(listed[1]["balance"], "145.50");
  EXPECT_EQ(vk.value("get_transaction_count", nullptr), 2);

  Json news = vk.value("news_catch_up", {{"mark", mark}});
  std::vector<std::string> ids;
  for (const auto& n : news["notices"]) {
    EXPECT_EQ(n["kind"], "record_changed");
    EXPECT_EQ(n["area"], "money");
    ids.push_back(n["record_id"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{from, to, transfer["from_transaction_id"],
                                           transfer["to_transaction_id"]}));

  // Refusals are ordinary replies carrying the kind and the sentence.
  EXPECT_EQ(vk.invoke("create_transfer", {{"request",
                                           {{"from_account_id", from},
                                            {"to_account_id", from},
                                            {"amount", "1"},
                                            {"date", "2024-06-01"}}}}),
            Json::parse(R"({"status":"err",
                "error":{"kind":"invalid","message":"Cannot transfer to the same account"},
                "sentence":"Cannot transfer to the same account"})"));
  Json stale = vk.invoke("update_account", {{"request", {{"id", from}, {"name", "Main"}}},
                                            {"expected_row_version", 1}});
  EXPECT_EQ(stale["error"], Json::parse(R"({"kind":"stale","record":"account",
                                             "expected":1,"actual":2})"));
  EXPECT_EQ(vk.invoke("get_calendar_events",
                      {{"startDate", "1900-01-01"}, {"endDate", "2100-01-01"}})["sentence"],
            "That date range is too long.");
  EXPECT_EQ(vk.finish(), 0);
}
