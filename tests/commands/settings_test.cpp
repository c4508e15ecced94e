// The settings commands and the data file's path.
#include <gtest/gtest.h>

#include "commands_support.h"
#include "database/settings_store.h"

namespace vk::commands {
namespace {

using testing::App;
using testing::Json;
using testing::TempDir;

// Counts the stored rows directly in the table, because the commands offer no listing and reading
// one key cannot show an extra row. COUNT(*) yields one row even for an empty table, so a single
// step is enough.
std::string row_count(App& app) {
  return app.state().database()->with_connection([](database::Connection& c) {
    database::Statement s = c.prepare("SELECT COUNT(*) FROM app_settings");
    s.step();
    return std::to_string(s.column_int64(0));
  });
}

TEST(Settings, ReadWriteReplaceAndDeleteByExactKey) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app");
  // Opening the budget may store settings of its own, so later counts are compared with this one
  // and not with zero.
  const std::string rows_before = row_count(app);

  // A key that was never set reads as null and is not an error.
  EXPECT_EQ(app.ok("get_setting", {{"key", "theme"}}), nullptr);
  EXPECT_EQ(app.ok("set_setting", {{"key", "theme"}, {"value", "abc"}}), nullptr);
  EXPECT_EQ(app.ok("get_setting", {{"key", "theme"}}), "abc");
  app.ok("set_setting", {{"key", "theme"}, {"value", "dark"}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "theme"}}), "dark");
  // Two writes to one key add a single row: the second replaces the value.
  EXPECT_EQ(row_count(app), std::to_string(std::stoi(rows_before) + 1));

  // Keys are compared as sent: no trimming, no case folding; empty is valid.
  app.ok("set_setting", {{"key", ""}, {"value", ""}});
  // A stored empty value comes back as "", which keeps it distinct from the null of a missing key.
  EXPECT_EQ(app.ok("get_setting", {{"key", ""}}), "");
  EXPECT_EQ(app.ok("get_setting", {{"key", "theme "}}), nullptr);
  EXPECT_EQ(app.ok("get_setting", {{"key", "Theme"}}), nullptr);

  EXPECT_EQ(app.ok("delete_setting", {{"key", "theme"}}), nullptr);
  EXPECT_EQ(app.ok("get_setting", {{"key", "theme"}}), nullptr);
  EXPECT_EQ(app.ok("delete_setting", {{"key", "never-set"}}), nullptr);
}

TEST(Settings, TheSharingSettingsAreOutOfReach) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app");
  auto db = app.state().database();
  // The rows are planted through the store, as the commands refuse these keys.
  // host_certificate_der is left unset on purpose, so the loop below also covers a reserved key
  // that has no row.
  db->with_connection([](database::Connection& c) {
    database::repository::set_setting(c, "host_private_key_der", "secret");
    database::repository::set_setting(c, "joined_host", "{\"address\":\"10.0.0.2\"}");
  });
  // Three keys times three commands: all nine calls must give the same refusal, whether or not the
  // key is stored.
  for (const char* key : {"host_certificate_der", "host_private_key_der", "joined_host"}) {
    for (auto [command, args] : std::vector<std::pair<const char*, Json>>{
             {"get_setting", {{"key", key}}},
             {"set_setting", {{"key", key}, {"value", "changed"}}},
             {"delete_setting", {{"key", key}}}}) {
      EXPECT_EQ(app.err(command, args), "That setting is managed by Sharing.")
          << command << ' ' << key;
    }
  }
  db->with_connection([](database::Connection& c) {
    EXPECT_EQ(database::repository::get_setting(c, "host_private_key_der"), "secret");
    EXPECT_EQ(database::repository::get_setting(c, "joined_host"), "{\"address\":\"10.0.0.2\"}");
    // The refused write must not have created the row.
    EXPECT_EQ(database::repository::get_setting(c, "host_certificate_der"), std::nullopt);
  });
  // Only those exact keys.
  app.ok("set_setting", {{"key", "joined_host "}, {"value", "mine"}});
  EXPECT_EQ(app.ok("get_setting", {{"key", "joined_host "}}), "mine");
}

TEST(DatabasePath, FollowsTheEnvironmentBeforeAnyOpening) {
  TempDir dir;
  App app(dir.path());
  // Asked before init_app, the path is already known and must be the same after opening.
  EXPECT_EQ(app.ok("get_database_path"), (dir / "vornkettle.db").string());
  app.ok("init_app");
  EXPECT_EQ(app.ok("get_database_path"), (dir / "vornkettle.db").string());

  // Bytes that are not UTF-8 are replaced, not refused.
  AppState odd(base::fixed_environment({{"VORNKETTLE_DATA_DIR", "/tmp/caf\xe9"}}));
  AppHandle handle{&odd, {}};
  // Sent straight to the dispatcher with a state of its own. The folder is just named; init_app is
  // not called for it.
  auto reply = Dispatcher().invoke(handle, "get_database_path", Payload());
  ASSERT_TRUE(reply && reply->ok);
  // The single byte E9 is not valid UTF-8 here and becomes the three bytes EF BF BD, the
  // replacement character U+FFFD.
  EXPECT_EQ(reply->value, "/tmp/caf\xEF\xBF\xBD/vornkettle.db");
}

TEST(Settings, AKeyOrValueLongerThanAnySettingNeedsIsRefusedAndNothingStored) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app");
  const std::string rows_before = row_count(app);
  // Both lengths are one over their limits, 200 for a key and 65536 for a value.
  EXPECT_EQ(app.err("set_setting", {{"key", std::string(201, 'k')}, {"value", "v"}}),
            "Invalid data: the setting key may be at most 200 characters long");
  EXPECT_EQ(app.err("set_setting", {{"key", "theme"}, {"value", std::string(65537, 'v')}}),
            "Invalid data: the setting value may be at most 65536 characters long");
  EXPECT_EQ(row_count(app), rows_before);
  // The largest value fits, as the program's own largest settings do.
  app.ok("set_setting", {{"key", "theme"}, {"value", std::string(65536, 'v')}});
}

}  // namespace
}  // namespace vk::commands
