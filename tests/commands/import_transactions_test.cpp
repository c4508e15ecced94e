// A statement row after which the account's balance could not be read is a
// row error; the rows around it are imported.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "commands/import_backup_support.h"
#include "models/written_json.h"

namespace vk::commands::testing {
namespace {

TEST(OpsImportBalanceRange, ARowPastTheRangeIsARowErrorAndTheOthersAreImported) {
  Folder home;
  HomeApp app(home.path());
  app.ok("init_app");
  // A balance the store holds near the top of the range of money amounts.
  const std::string top = "79228162514264337593543950000";
  const std::string account = app.ok("create_account", Json{{"request",
                                                             {{"name", "Near the top"},
                                                              {"account_type", "checking"},
                                                              {"starting_balance", top}}}})["id"];
  const fs::path statement = write_file(home.path() / "statement.csv",
                                        "Date,Description,Amount\n"
                                        "01/15/2024,tiny,0.0000000000000000000000000001\n"
                                        "01/16/2024,two,2\n"
                                        "01/17/2024,past,999\n"
                                        "01/18/2024,huge,79228162514264337593543950335\n");
  const Json result = app.ok(
      "import_transactions",
      Json{{"path", statement.string()}, {"accountId", account}, {"mapping", Json::object()}});
  ASSERT_EQ(result["imported"].size(), 1u);
  EXPECT_EQ(result["imported"][0]["description"], "two");
  // Amounts of more digits than the money forms accept are refused as they
  // are read, in the forms' words; the store's guard refuses the row that
  // would carry the balance past the range.
  const std::string range =
      "Row error: Parse error: This amount is outside the range of money amounts that can be "
      "kept and shown exactly: use at most 15 digits. (";
  EXPECT_EQ(result["errors"],
            Json::array({range + "0.0000000000000000000000000001) (line 2)",
                         range + "79228162514264337593543950335) (line 5)",
                         "Row error: Invalid data: this would put the account's balance outside "
                         "the range of money amounts: 999 (line 4)"}));
  EXPECT_EQ(app.ok("get_account", Json{{"id", account}})["balance"], top.substr(0, 27) + "02");
  EXPECT_EQ(app.ok("get_transaction_count"), 1);
}

// The reply in the window's form (the rows laid out as columns, written from
// all of them at once) and in the plain form (each row written as it is
// stored) list the same rows: those the store holds, in file order.
TEST(OpsImportReply, BothFormsListTheRowsStored) {
  Folder home;
  HomeApp app(home.path());
  app.ok("init_app");
  const fs::path statement = write_file(home.path() / "statement.csv",
                                        "Date,Description,Amount\n"
                                        "01/15/2024,first,-1.50\n"
                                        "bad,broken,1\n"
                                        "01/16/2024,second,2\n"
                                        "01/16/2024,second,2\n");
  auto import_into = [&](const std::string& name) {
    const std::string account = app.ok(
        "create_account", Json{{"request", {{"name", name}, {"account_type", "checking"}}}})["id"];
    Json reply = app.ok(
        "import_transactions",
        Json{{"path", statement.string()}, {"accountId", account}, {"mapping", Json::object()}});
    return std::pair{account, reply};
  };
  const auto [plain_account, plain] = import_into("Plain");
  app.set_reply_forms(models::WrittenForms::Packed);
  const auto [window_account, packed] = import_into("Window");
  for (const auto& [account, reply] : {std::pair{plain_account, plain}, {window_account, packed}}) {
    std::vector<std::string> listed, stored;
    for (const auto& t : reply["imported"])
      listed.push_back(t["description"].get<std::string>() + " " + t["amount"].get<std::string>() +
                       " " + t["id"].get<std::string>());
    for (const auto& t :
         app.ok("get_transactions", Json{{"filter", {{"account_ids", Json::array({account})}}}}))
      stored.push_back(t["description"].get<std::string>() + " " + t["amount"].get<std::string>() +
                       " " + t["id"].get<std::string>());
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, stored) << account;
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_TRUE(listed[0].starts_with("first 1.50 ")) << listed[0];
    EXPECT_EQ(reply["imported"][2]["imported_id"].get<std::string>(),
              reply["imported"][1]["imported_id"].get<std::string>() + "-1");
    EXPECT_EQ(reply["errors"],
              Json::array({"Row error: Parse error: Could not parse date: bad (line 3)"}));
    EXPECT_EQ(reply["skipped_duplicates"], 0);
  }
}

}  // namespace
}  // namespace vk::commands::testing
