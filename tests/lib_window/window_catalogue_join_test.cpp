// The program's catalogue and the window's own name every command the page
// can send once between them: a command is answered by one road alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "desktop/window_catalogue.h"
#include "lib/program.h"

namespace vk {
namespace {

TEST(WindowCatalogue, TheProgramAndTheWindowNameEachCommandOnce) {
  std::map<std::string, int> seen;
  for (const auto& row : lib::catalogue()) {
    EXPECT_NE(row.road, commands::Road::Window) << row.name;
    ++seen[row.name];
  }
  const auto& window = desktop::window_catalogue();
  ASSERT_FALSE(window.empty());
  for (const auto& row : window) ++seen[row.name];
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

}  // namespace
}  // namespace vk
