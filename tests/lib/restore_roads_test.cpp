// A backup record whose id is too long for any command to name comes back
// under a new id that every road can read, change and delete.
#include <gtest/gtest.h>

#include <string>

#include "commands/import_backup_support.h"
#include "lib/program.h"

namespace vk::commands::testing {
namespace {

TEST(RestoreRoads, AnAccountWhoseIdWasTooLongCanBeReadChangedAndDeletedOnBothRoads) {
  Folder home;
  HomeApp app(home.path(), lib::program_commands());
  const std::string kept = app.open_with_account("Kept");
  const fs::path file = home / "backup.json";
  ASSERT_TRUE(app.call("export_backup", Json{{"path", file.string()}}).ok);

  // The file as an older program could have written it: one more account,
  // its id of 201 characters, and five transactions on it.
  Json doc = Json::parse(read_file(file));
  const std::string long_id = std::string(201, 'L');
  Json account = doc["accounts"][0];
  account["id"] = long_id;
  account["name"] = std::string(501, 'n');
  doc["accounts"].push_back(account);
  for (int i = 0; i < 5; ++i)
    doc["transactions"].push_back(Json{{"id", "t" + std::to_string(i)},
                                       {"account_id", long_id},
                                       {"transaction_type", "expense"},
                                       {"amount", "2"},
                                       {"date", "2024-05-01"},
                                       {"description", "On the long one"},
                                       {"status", "cleared"},
                                       {"is_split", false},
                                       {"created_at", "2024-05-01T00:00:00Z"},
                                       {"updated_at", "2024-05-01T00:00:00Z"}});
  write_file(file, doc.dump(2));

  Folder other_home;
  HomeApp other(other_home.path(), lib::program_commands());
  other.ok("init_app");
  const fs::path copy = other_home / "backup.json";
  fs::copy_file(file, copy);
  const std::string label = std::string(100, 'n') + "\u2026";
  // Repairs only: the restore answers ok and lists them.
  EXPECT_EQ(other.ok("import_backup", Json{{"path", copy.string()}})["changes"],
            Json::array({"Account '" + label +
                             "' (item 2 of accounts): restored under a new id, as its own was "
                             "longer than 200 characters",
                         "Account '" + label +
                             "' (item 2 of accounts): restored with its account name cut to 500 "
                             "characters"}));
  std::string renamed;
  for (const auto& a : other.ok("get_accounts"))
    if (a["id"] != kept) renamed = a["id"];
  ASSERT_EQ(renamed.size(), 36u);
  EXPECT_EQ(other.ok("get_transactions", Json{{"filter", Json::object()}}).size(), 5u);

  auto shared = [&](const char* command, const Json& args) {
    return other.ok("boundary_invoke", Json{{"command", command}, {"args", args}});
  };
  // Local road.
  EXPECT_EQ(other.ok("get_account", Json{{"id", renamed}})["balance"], "-10");
  EXPECT_EQ(
      other.ok("update_account", Json{{"request", {{"id", renamed}, {"name", "Short"}}}})["name"],
      "Short");
  // Shared road.
  EXPECT_EQ(shared("get_account", Json{{"id", renamed}})["value"]["name"], "Short");
  EXPECT_EQ(
      shared("update_account", Json{{"request", {{"id", renamed}, {"name", "Shorter"}}}})["status"],
      "ok");
  EXPECT_EQ(shared("delete_account", Json{{"id", renamed}})["status"], "ok");
  EXPECT_EQ(other.ok("get_accounts").size(), 1u);
  EXPECT_FALSE(other.ok("get_account", Json{{"id", renamed}})["is_active"].get<bool>());
}

}  // namespace
}  // namespace vk::commands::testing
