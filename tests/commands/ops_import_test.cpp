// A statement row after which the account's balance could not be read is a
// row error; the rows around it are imported.
#include <gtest/gtest.h>

#include <string>

#include "commands/import_backup_support.h"

namespace vk::commands::testing {
namespace {

TEST(OpsImportBalanceRange, ARowPastTheRangeIsARowErrorAndTheOthersAreImported) {
  Folder home;
  HomeApp app(home.path());
  app.ok("init_app");
  const std::string account = app.ok(
      "create_account",
      Json{{"request",
            {{"name", "Eight"}, {"account_type", "checking"}, {"starting_balance", "8"}}}})["id"];
  // The first amount has more than 18 decimals and fails by itself. The last is the largest amount
  // there is; it is valid alone but cannot be added to an account that holds more than zero. The
  // good row stands between them, so it has to survive a failure on either side.
  const fs::path statement = write_file(home.path() / "statement.csv",
                                        "Date,Description,Amount\n"
                                        "01/15/2024,tiny,0.0000000000000000000000000001\n"
                                        "01/16/2024,two,2\n"
                                        "01/17/2024,huge,79228162514264337593543950335\n");
  const Json result = app.ok(
      "import_transactions",
      Json{{"path", statement.string()}, {"accountId", account}, {"mapping", Json::object()}});
  ASSERT_EQ(result["imported"].size(), 1u);
  EXPECT_EQ(result["imported"][0]["description"], "two");
  // The errors follow the order of the rows, and each ends with the amount as the file gave it.
  EXPECT_EQ(result["errors"],
            Json::array({"Row error: Invalid data: an amount may have at most 18 digits after "
                         "the decimal point: 0.0000000000000000000000000001",
                         "Row error: Invalid data: this would put the account's balance outside "
                         "the range of money amounts: 79228162514264337593543950335"}));
  // The starting 8 plus the one imported 2; neither failed row left a trace.
  EXPECT_EQ(app.ok("get_account", Json{{"id", account}})["balance"], "10");
  EXPECT_EQ(app.ok("get_transaction_count"), 1);
}

}  // namespace
}  // namespace vk::commands::testing
