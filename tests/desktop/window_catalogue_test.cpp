#include "desktop/window_catalogue.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stdexcept>
#include <string>

#include "desktop/bridge.h"
#include "desktop/config.h"

namespace vk::desktop {
namespace {

// Each row is of the window road, changes nothing, is named once, and has a
// kind and a shape for every key; the window grants exactly these commands.
TEST(WindowCatalogue, RowsAreWindowRoadsNamedOnceAndGranted) {
  std::set<std::string> names;
  for (const auto& row : window_catalogue()) {
    EXPECT_EQ(row.road, commands::Road::Window) << row.name;
    EXPECT_FALSE(row.writes) << row.name;
    EXPECT_EQ(row.name.rfind("plugin:", 0), 0u) << row.name;
    EXPECT_EQ(row.key_kinds.size(), row.keys.size()) << row.name;
    EXPECT_EQ(row.key_shapes.size(), row.keys.size()) << row.name;
    EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
  }
  const auto& granted = granted_commands();
  EXPECT_EQ(names, std::set<std::string>(granted.begin(), granted.end()));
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
