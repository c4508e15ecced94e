// hosting_status on a computer that neither hosts nor is joined.
#include <gtest/gtest.h>

#include "commands/commands_support.h"
#include "database/settings_store.h"
#include "lib/program.h"

namespace vk::lib {
namespace {

using commands::testing::Json;
using commands::testing::TempDir;

// The whole program's commands on a data folder of its own.
struct App : commands::testing::App {
  explicit App(const std::filesystem::path& dir) : commands::testing::App(dir, program_commands()) {
    join_layers(state());
  }
};

const char* const kIdleKeys[] = {
    "hosting", "address",     "addresses",       "fingerprint",  "fingerprint_groups",
    "pairing", "connected",   "signed_in_as",    "connected_to", "saved_host",
    "lost",    "lost_reason", "connected_people"};

// The idle status with `saved_host` as given, written as the reply is.
std::string idle(const std::string& saved_host) {
  return R"({"hosting":false,"address":null,"addresses":[],"fingerprint":null,"fingerprint_groups":null,)"
         R"("pairing":false,"connected":false,"signed_in_as":null,"connected_to":null,"saved_host":)" +
         saved_host + R"(,"lost":false,"lost_reason":null,"connected_people":[]})";
}

TEST(HostingStatus, IdleBeforeAndAfterTheBudgetOpensWithTheThirteenKeysInOrder) {
  TempDir dir;
  App app(dir.path());
  auto before = app.ok("hosting_status");
  EXPECT_EQ(before.dump(), idle("null"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : before.items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kIdleKeys), std::end(kIdleKeys)));
  app.ok("init_app");
  EXPECT_EQ(app.ok("hosting_status").dump(), idle("null"));
}

TEST(HostingStatus, ShowsASavedHostWithoutItsTokenOrBareFingerprint) {
  TempDir dir;
  App app(dir.path());
  app.ok("init_app");
  const std::string hex(64, 'a');
  const std::string groups =
      "AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA AAAA";
  struct Case {
    std::string stored;
    std::string shown;
  } cases[] = {
      {R"({"address":"192.168.1.5:7420","fingerprint":")" + hex +
           R"(","label":"Laptop","last_login":"ann"})",
       R"({"address":"192.168.1.5:7420","fingerprint_groups":")" + groups +
           R"(","label":"Laptop","last_login":"ann"})"},
      // Keys in any order, a token of an older row, no last login.
      {R"({"label":"Den","device_token":"secret","fingerprint":"  )" + hex +
           R"(\n","address":"10.0.0.2:7420"})",
       R"({"address":"10.0.0.2:7420","fingerprint_groups":")" + groups +
           R"(","label":"Den","last_login":null})"},
      // A fingerprint that is not 32 bytes of hexadecimal shows no groups.
      {R"({"address":"a:1","fingerprint":"abc","label":"L","last_login":null})",
       R"({"address":"a:1","fingerprint_groups":"","label":"L","last_login":null})"},
      {R"({"address":"a:1","fingerprint":")" + std::string(63, 'a') + R"(g","label":"L"})",
       R"({"address":"a:1","fingerprint_groups":"","label":"L","last_login":null})"},
      // Unreadable rows show as no saved host and stay in place.
      {"not json", "null"},
      {R"({"address":"a:1","fingerprint":")" + hex + R"("})", "null"},
      {R"({"address":"a:1","fingerprint":")" + hex + R"(","label":7})", "null"},
      {R"({"address":"a:1","fingerprint":")" + hex + R"(","label":"L","last_login":3})", "null"},
  };
  // The row is the sharing code's own (the settings commands refuse it).
  auto db = app.state().database();
  for (const auto& c : cases) {
    db->with_connection([&](database::Connection& conn) {
      database::repository::set_setting(conn, "joined_host", c.stored);
    });
    EXPECT_EQ(app.ok("hosting_status").dump(), idle(c.shown)) << c.stored;
    auto kept = db->with_connection([](database::Connection& conn) {
      return database::repository::get_setting(conn, "joined_host");
    });
    EXPECT_EQ(kept, c.stored);
  }
}

}  // namespace
}  // namespace vk::lib
