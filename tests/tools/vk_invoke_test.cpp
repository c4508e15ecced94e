// The headless driver, run as the built program: lines in, one reply line
// out for each, and two instances on one data folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/invoke_session.h"
#include "support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

// VK_BINARY_DIR has to be defined as a string when this is compiled. The path is later put between
// single quotes in shell commands, so it must not hold a single quote itself.
const std::string kDriver = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";

// Compared character for character within a reply, so a change of wording in the driver needs the
// same change here.
const char* const kAlreadyOpen =
    "vornKettle is already open in another window on this computer. Switch to that window, or "
    "close it before opening vornKettle again.";

using TempDir = vk::testing::TempDir;

// `lines` holds standard output split at the newlines, without them; `status` is the exit code, or
// -1 when the shell did not exit normally.
struct ShellRun {
  std::vector<std::string> lines;
  int status = -1;
};

// Runs `printf INPUT | VORNKETTLE_DATA_DIR=dir vk-invoke` through the shell.
ShellRun run_shell(const std::string& printf_input, const std::filesystem::path& data_dir) {
  // The input is printf's format string: the two characters `\n` become a newline there, which is
  // why the tests can write them in raw strings. A `%` would be read as a conversion and a single
  // quote would end the quoting. The variable is set after the pipe, so it reaches the driver and
  // not printf.
  std::string cmd = "printf '" + printf_input + "' | VORNKETTLE_DATA_DIR='" + data_dir.string() +
                    "' '" + kDriver + "'";
  FILE* out = ::popen(cmd.c_str(), "r");
  if (!out) throw std::runtime_error("popen failed");
  ShellRun run;
  std::string line;
  // `ch` is an int so that EOF stays distinct from every byte value.
  for (int ch; (ch = std::fgetc(out)) != EOF;) {
    if (ch == '\n') {
      run.lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(ch));
    }
  }
  if (!line.empty()) run.lines.push_back(line);
  // A pipeline's status is that of its last command, so this is the driver's exit code and not
  // printf's.
  int status = ::pclose(out);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(VkInvoke, OpensTheBudgetAndTellsWhereItLies) {
  ASSERT_TRUE(std::filesystem::exists(kDriver)) << kDriver;
  TempDir dir;
  ShellRun run =
      run_shell(R"({"command":"init_app"}\n{"command":"get_database_path"}\n)", dir.path());
  EXPECT_EQ(run.status, 0);
  Json path_reply = {{"ok", (dir.path() / "vornkettle.db").string()}};
  EXPECT_EQ(run.lines, (std::vector<std::string>{R"({"ok":null})", path_reply.dump()}));
}

TEST(VkInvoke, EveryLineGetsOneReplyAndBadLinesDoNotStopIt) {
  TempDir dir;
  // The first literal is not raw, so it doubles the backslash to hand printf the same two
  // characters as the others.
  ShellRun run = run_shell(
      "not json\\n"
      R"([1,2]\n)"
      R"({"args":{}}\n)"
      R"({"command":7}\n)"
      R"({"command":"Get_setting","args":{"key":"k"}}\n)"
      R"({"command":"get_setting","args":{"key":"k"}}\n)"
      R"({"command":"init_app"}\n)"
      R"({"command":"set_setting","args":{"key":"k","value":"v"}}\n)"
      R"({"command":"get_setting","args":{"key":"k"}}\n)"
      R"({"command":"get_setting","args":{}})",  // the last line has no newline
      dir.path());
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 10u);
  // In order: no JSON at all, an array instead of an object, no command, and a command that is not
  // a string.
  for (int i : {0, 1, 2, 3}) {
    Json line = Json::parse(run.lines[i]);
    EXPECT_TRUE(line.contains("err") && line["err"].is_string()) << run.lines[i];
  }
  EXPECT_EQ(
      Json::parse(run.lines[0])["err"].get<std::string>().rfind("The line is not valid JSON: ", 0),
      0u);
  // Command names are matched with their case: the same request in lower case gets past the lookup
  // on the next line.
  EXPECT_EQ(run.lines[4], R"({"err":"command Get_setting not found"})");
  EXPECT_EQ(run.lines[5], R"({"err":"Database not initialized"})");
  EXPECT_EQ(run.lines[6], R"({"ok":null})");
  EXPECT_EQ(run.lines[7], R"({"ok":null})");
  EXPECT_EQ(run.lines[8], R"({"ok":"v"})");
  EXPECT_EQ(
      run.lines[9],
      R"({"err":"invalid args `key` for command `get_setting`: command get_setting missing required key key"})");
}

TEST(VkInvoke, ASecondInstanceIsRefusedWhileTheFirstHoldsTheBudget) {
  TempDir dir;
  // Kept running through the second run; its init_app reply is read first, so the budget is
  // already held when the other driver starts.
  vk::testing::InvokeSession first(dir.path());
  ASSERT_EQ(first.send_line(R"({"command":"init_app"})"), R"({"ok":null})");

  ShellRun second = run_shell(
      R"({"command":"init_app"}\n{"command":"get_setting","args":{"key":"k"}}\n)", dir.path());
  // A refusal is an ordinary reply: the second driver goes on to its next line, with no budget
  // open, and exits normally.
  EXPECT_EQ(second.status, 0);
  // The ordered JSON type keeps `kind` before `message`, which the comparison of dumped text
  // relies on.
  Json refused = {{"err", {{"kind", "refused"}, {"message", kAlreadyOpen}}}};
  EXPECT_EQ(second.lines,
            (std::vector<std::string>{refused.dump(), R"({"err":"Database not initialized"})"}));

  // The first is unaffected, and once it ends the data is free again.
  EXPECT_EQ(first.send_line(R"({"command":"set_setting","args":{"key":"k","value":"v"}})"),
            R"({"ok":null})");
  // Has to come before the third run, which can open the budget only after this instance has
  // ended. The third then reads the "v" stored by the first.
  EXPECT_EQ(first.finish(), 0);
  ShellRun third = run_shell(
      R"({"command":"init_app"}\n{"command":"get_setting","args":{"key":"k"}}\n)", dir.path());
  EXPECT_EQ(third.lines, (std::vector<std::string>{R"({"ok":null})", R"({"ok":"v"})"}));
}

}  // namespace

TEST(VkInvoke, ALineNestedTooDeepIsRefusedAndTheNextLineStillAnswers) {
  TempDir dir;
  // The input goes through a file because popen passes the whole command as one argument, and
  // Linux limits a single argument to 128 KiB, less than the 200,000 brackets below.
  const std::filesystem::path input = dir.path() / "input.jsonl";
  {
    std::FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The brackets balance, so depth is the only fault: two objects and 100,000 arrays make
    // 100,002 levels against the 128 allowed.
    const std::string deep = R"({"command":"get_setting","args":{"key":)" +
                             std::string(100000, '[') + std::string(100000, ']') + "}}\n";
    std::fputs(deep.c_str(), f);
    std::fputs(R"({"command":"get_setting","args":{"key":"k"}})"
               "\n",
               f);
    // Closing flushes the buffered text, so the driver started below finds both lines complete.
    std::fclose(f);
  }
  const std::string cmd = "VORNKETTLE_DATA_DIR='" + dir.path().string() + "' '" + kDriver +
                          "' < '" + input.string() + "'";
  FILE* out = ::popen(cmd.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  for (int ch; (ch = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(ch));
  const int status = ::pclose(out);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The whole output is compared, so an extra line or a missing newline fails too. The second
  // reply shows that reading resumed at the start of the next line.
  EXPECT_EQ(text,
            "{\"err\":\"The line is not valid JSON: the JSON nests deeper than 128 levels\"}\n"
            "{\"err\":\"Database not initialized\"}\n");
}
