// The nudge path: each mark handed to the sharing state reaches the
// application's emitter as a "news-nudge" event.
#include "boundary/nudge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "boundary/local_boundary.h"
#include "boundary/mark.h"
#include "boundary/nudge_hook.h"
#include "commands/app_state.h"
#include "models/record_codec.h"
#include "support/temp_dir.h"

namespace vk::boundary {
namespace {

using models::OrderedJson;
using vk::testing::TempDir;

TEST(Nudge, EachMarkIsEmittedAsNewsNudgeWithRunThenSeq) {
  TempDir dir;
  commands::AppState state(base::fixed_environment({{"VORNKETTLE_DATA_DIR", dir.path().string()}}));
  boundary::nudge_hook(state).nudge(boundary::Mark{"early", 1});  // no callback yet: dropped

  std::vector<std::pair<std::string, std::string>> emitted;
  bool fail_next = false;
  install_nudge_callback(state, [&](std::string_view event, const OrderedJson& payload) {
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("no web view");
    }
    emitted.emplace_back(std::string(event), payload.dump());
  });
  boundary::nudge_hook(state).nudge(boundary::Mark{"r", 7});
  // The state's own news run, as the relay thread would hand it on.
  const boundary::Mark current = local_boundary(state).shared_state->news().current_mark();
  boundary::nudge_hook(state).nudge(current);
  fail_next = true;
  boundary::nudge_hook(state).nudge(boundary::Mark{"r", 8});  // lost, and nothing escapes
  boundary::nudge_hook(state).nudge(boundary::Mark{"r", 9});
  EXPECT_EQ(emitted, (std::vector<std::pair<std::string, std::string>>{
                         {"news-nudge", R"({"run":"r","seq":7})"},
                         {"news-nudge", R"({"run":")" + current.run + R"(","seq":0})"},
                         {"news-nudge", R"({"run":"r","seq":9})"}}));

  // A later callback replaces the earlier one.
  int replaced = 0;
  boundary::nudge_hook(state).set_on_nudge([&](const boundary::Mark&) { ++replaced; });
  boundary::nudge_hook(state).nudge(boundary::Mark{"r", 10});
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(emitted.size(), 3u);
}

}  // namespace
}  // namespace vk::boundary
