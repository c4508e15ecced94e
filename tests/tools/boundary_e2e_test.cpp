// boundary_invoke through the headless driver: the road of an operation from
// the command message to the local boundary and back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Json = nlohmann::json;

// The driver is run from the build tree, so it has to be built before these tests run.
const std::string kDriver = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";

// Feeds the lines to one driver on a fresh data folder; one parsed reply per line.
std::vector<Json> run(const std::vector<Json>& lines) {
  // Lives until the function returns, after pclose has waited for the driver, so the data folder
  // is not removed under a running process.
  vk::testing::TempDir folder;
  std::filesystem::path input = folder / "input.jsonl";
  {
    // The inner scope closes the stream, which flushes every line to disk before the shell opens
    // the file as standard input.
    std::ofstream out(input);
    for (const auto& l : lines) out << l.dump() << '\n';
  }
  // The quotes keep a path with spaces in one piece, and the assignment in front sets the variable
  // for this one driver and not for the test process.
  std::string cmd = "VORNKETTLE_DATA_DIR='" + (folder / "data").string() + "' '" + kDriver +
                    "' < '" + input.string() + "'";
  FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::vector<Json> replies;
  std::string line;
  // ch is an int because EOF must stay distinct from every byte value; a char could confuse the
  // byte 0xFF with the end.
  for (int ch; (ch = std::fgetc(pipe)) != EOF;) {
    if (ch != '\n') {
      line.push_back(static_cast<char>(ch));
      continue;
    }
    // A reply counts once its newline has come; text that is not JSON throws here and fails the
    // test.
    replies.push_back(Json::parse(line));
    line.clear();
  }
  // pclose waits for the driver and returns its exit status. EXPECT is used since ASSERT cannot
  // return from a function that gives a value.
  EXPECT_EQ(::pclose(pipe), 0);
  return replies;
}

Json invoke(const std::string& op, Json args) {
  return Json{{"command", "boundary_invoke"},
              {"args", {{"command", op}, {"args", std::move(args)}}}};
}

}  // namespace

// The order of the lines matters: the same lease is asked for before and after init_app, so only
// the open budget can explain the different answers.
TEST(BoundaryInvoke, UnknownNamesAreRefusedAndKnownOnesRunInTheLocalBoundary) {
  Json lease = {{"kind", "account"}, {"recordId", "acc-1"}};
  auto replies = run({
      invoke("init_app", nullptr),     // not a boundary operation; needs no budget
      invoke("lease_acquire", lease),  // known, but no budget is open yet
      Json{{"command", "init_app"}},
      invoke("lease_acquire", lease),
      invoke("lease_holders", {{"kind", "account"}}),
      invoke("Lease_holders", {{"kind", "account"}}),
  });
  ASSERT_EQ(replies.size(), 6u);

  EXPECT_EQ(replies[0], Json::parse(R"({"ok":{"status":"err",
      "error":{"kind":"unknown_command","command":"init_app"},
      "sentence":"\"init_app\" can only be run on the computer hosting this budget."}})"));
  // An outer err comes from the driver itself, whereas a refusal of the boundary sits inside an
  // outer ok, as in replies 0 and 5.
  EXPECT_EQ(replies[1], Json({{"err", "Database not initialized"}}));
  EXPECT_EQ(replies[2], Json({{"ok", nullptr}}));
  EXPECT_EQ(replies[3], Json::parse(R"({"ok":{"status":"ok","value":{"held":true}}})"));
  EXPECT_EQ(replies[4], Json::parse(R"({"ok":{"status":"ok",
      "value":[{"holder":"This computer","recordId":"acc-1"}]}})"));
  // Names are matched with their case: one capital letter makes a known operation unknown.
  EXPECT_EQ(replies[5]["ok"]["error"],
            Json::parse(R"({"kind":"unknown_command","command":"Lease_holders"})"));
}

// After the close a write is refused, yet the catch-up that follows still answers, so reading goes
// on during maintenance.
TEST(BoundaryInvoke, RefusalsOfTheBoundaryAreSuccessfulReplies) {
  auto replies = run({
      Json{{"command", "init_app"}},
      invoke("maintenance_close", nullptr),
      invoke("create_account", {{"request", {{"name", "Cash"}}}}),
      invoke("news_catch_up", {{"mark", nullptr}}),
  });
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[1]["ok"]["value"]["closed_by"], "This computer");
  EXPECT_EQ(replies[2], Json::parse(R"({"ok":{"status":"err",
      "error":{"kind":"maintenance","closed_by":"This computer"},
      "sentence":"This computer has closed this budget for maintenance. You can still look at it, but changes are paused."}})"));
  EXPECT_EQ(replies[3]["ok"]["value"]["status"], "notices");
  EXPECT_EQ(replies[3]["ok"]["value"]["mark"]["seq"], 1);  // the maintenance_on notice
}
