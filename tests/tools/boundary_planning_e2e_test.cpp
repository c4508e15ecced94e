// Planning and reports end to end through the headless driver's
// boundary_invoke: the versions a budget and a recurring item carry after
// their writes, the stale refusal of an edit that started from an older one,
// a refused report, and the notices the writes left.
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

// The driver kept running on one data folder, asked one line at a time.
using Session = vk::testing::InvokeSession;

}  // namespace

TEST(BoundaryPlanning, WritesCarryTheirVersionsAndAnOlderEditIsRefused) {
  vk::testing::TempDir folder;
  Session vk(folder.path());
  ASSERT_EQ(vk.send({{"command", "init_app"}}), Json({{"ok", nullptr}}));
  const Json mark = vk.value("news_catch_up", Json::object())["mark"];

  Json budget = vk.value("create_budget", {{"request",
                                            {{"name", "Food"},
                                             {"category_id", "cat_expense_groceries"},
                                             {"amount", "400"},
                                             {"period", "monthly"},
                                             {"start_date", "2024-01-01"}}}});
  const std::string id = budget["id"];
  EXPECT_EQ(budget["row_version"], 2);

  auto edit = [&](const char* amount) {
    return vk.invoke("update_budget",
                     {{"request", {{"id", id}, {"amount", amount}}}, {"expected_row_version", 2}});
  };
  Json first = edit("450");
  EXPECT_EQ(first["value"]["row_version"], 4);
  EXPECT_EQ(first["value"]["amount"], "450");
  EXPECT_EQ(edit("500"), Json::parse(R"({"status":"err",
      "error":{"kind":"stale","record":"budget","expected":2,"actual":4},
      "sentence":"This budget was changed by someone else while you were editing it (you started from version 2, it is now version 4). Reopen it to see their changes."})"));

  // A recurring item on an account made by the local command.
  Json account =
      vk.send({{"command", "create_account"},
               {"args", {{"request", {{"name", "Checking"}, {"account_type", "checking"}}}}}});
  Json item = vk.value("create_recurring", {{"request",
                                             {{"account_id", account["ok"]["id"]},
                                              {"transaction_type", "expense"},
                                              {"amount", "12.5"},
                                              {"description", "Gym"},
                                              {"frequency", "monthly"},
                                              {"start_date", "2024-06-01"}}}});
  EXPECT_EQ(item["row_version"], 2);
  EXPECT_EQ(vk.value("deactivate_recurring", {{"id", item["id"]}})["recurring_id"], item["id"]);
  EXPECT_EQ(vk.value("get_recurring_by_id", {{"id", item["id"]}})["row_version"], 3);

  EXPECT_EQ(
      vk.invoke("get_cash_flow_report", {{"startDate", "1900-01-01"}, {"endDate", "2024-01-01"}}),
      Json::parse(R"({"status":"err","error":{"kind":"invalid",
                "message":"That date range is too long."},"sentence":"That date range is too long."})"));

  // Four writes, four notices: two of the budget, two of the item.
  Json news = vk.value("news_catch_up", {{"mark", mark}});
  ASSERT_EQ(news["notices"].size(), 4u) << news.dump();
  EXPECT_EQ(news["notices"][1], Json({{"kind", "record_changed"},
                                      {"area", "planning"},
                                      {"record_kind", "budget"},
                                      {"record_id", id}}));
  EXPECT_EQ(news["notices"][3]["record_kind"], "recurring");
  EXPECT_EQ(vk.finish(), 0);
}
