// The program's command table: the commands layer's own joined with the
// boundary's at the composition root.
#include "lib/program.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/dispatcher.h"

namespace vk::lib {
namespace {

using commands::Dispatcher;

TEST(DispatcherNames, TheProgramTableHoldsEachNameOnce) {
  auto table = program_commands();
  std::vector<std::string> names;
  for (const auto& row : table) names.push_back(row.name);
  // The application's own commands come first, in their order; every name
  // appears once.
  std::vector<std::string> app = {
      "init_app",    "get_location_warning", "dismiss_location_warning", "get_setting",
      "set_setting", "delete_setting",       "get_database_path"};
  ASSERT_GE(names.size(), app.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + app.size()), app);
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  EXPECT_TRUE(unique.count("boundary_invoke"));
  table.push_back(table.front());
  EXPECT_THROW(Dispatcher{table}, std::logic_error);
}

}  // namespace
}  // namespace vk::lib
