#include "desktop/window_catalogue.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "desktop/bridge.h"
#include "desktop/config.h"

namespace vk::desktop {
namespace {

// Each row is of the window road, changes nothing, is named once, and has a
// kind and a shape for every key; the window's permission table grants each.
TEST(WindowCatalogue, RowsAreWindowRoadsNamedOnceAndGranted) {
  const Config config = build_config();
  std::set<std::string> names;
  for (const auto& row : window_catalogue()) {
    EXPECT_EQ(row.road, commands::Road::Window) << row.name;
    EXPECT_FALSE(row.writes) << row.name;
    EXPECT_EQ(row.name.rfind("plugin:", 0), 0u) << row.name;
    EXPECT_EQ(row.key_kinds.size(), row.keys.size()) << row.name;
    EXPECT_EQ(row.key_shapes.size(), row.keys.size()) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
    EXPECT_TRUE(config.permissions.allowed(config.window.label, row.name)) << row.name;
  }
}

// A handler reads a key's value only when it is of the key's type; anything
// else reads as absent, for the handler to refuse or pass over.
TEST(WindowCatalogue, KeysReadOnlyValuesOfTheirType) {
  constexpr WindowKey<std::string> text{"k"};
  constexpr WindowKey<std::optional<uint64_t>> count{"k"};
  struct Case {
    const char* args;
    std::optional<std::string> text;
    std::optional<uint64_t> count;
    bool found;
  } cases[] = {
      {R"({"k":"a"})", "a", std::nullopt, true},
      {R"({"k":7})", std::nullopt, 7, true},
      {R"({"k":0})", std::nullopt, 0, true},
      {R"({"k":-1})", std::nullopt, std::nullopt, true},
      {R"({"k":1.5})", std::nullopt, std::nullopt, true},
      {R"({"k":null})", std::nullopt, std::nullopt, true},
      {R"({"other":"a"})", std::nullopt, std::nullopt, false},
      {R"(["k"])", std::nullopt, std::nullopt, false},
      {R"("k")", std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const commands::Json args = commands::Json::parse(c.args);
    EXPECT_EQ(read_key(args, text), c.text) << c.args;
    EXPECT_EQ(read_key(args, count), c.count) << c.args;
    EXPECT_EQ(find_key(args, text) != nullptr, c.found) << c.args;
  }
  // A count built in code rather than parsed is read alike.
  EXPECT_EQ(read_key(commands::Json{{"k", 400}}, count), 400u);
}

// A name with no row is refused at install and leaves nothing behind; a
// name with one installs.
TEST(WindowCatalogue, TheBridgeInstallsOnlyCommandsWithARow) {
  PermissionTable table(std::vector<std::pair<std::string, std::string>>{
      {"main", "plugin:event|listen"}, {"main", "plugin:fs|read_file"}});
  Bridge bridge(table, "main");
  auto answer = [](const commands::Json&, Respond r) { r(true, "ran"); };
  EXPECT_THROW(bridge.add_plugin_command("plugin:fs|read_file", answer), std::logic_error);
  EXPECT_THROW(bridge.add_plugin_command("get_setting", answer), std::logic_error);
  EXPECT_NO_THROW(bridge.add_plugin_command("plugin:event|listen", answer));

  auto ask = [&](const std::string& message) {
    std::promise<std::pair<bool, commands::OrderedJson>> got;
    bridge.handle(message, [&](bool ok, commands::OrderedJson v) {
      got.set_value({ok, std::move(v)});
    });
    return got.get_future().get();
  };
  auto ran = ask(R"({"cmd":"plugin:event|listen","args":{}})");
  EXPECT_TRUE(ran.first);
  EXPECT_EQ(ran.second, "ran");
  auto refused = ask(R"({"cmd":"plugin:fs|read_file","args":{}})");
  EXPECT_FALSE(refused.first);
  EXPECT_EQ(refused.second, "command plugin:fs|read_file not found");
}

}  // namespace
}  // namespace vk::desktop
