// The money commands end to end through the built headless driver: two
// accounts, a transfer between them, and the balances the listing shows.
#include "support/temp_dir.h"
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;

const std::string kDriverProgram = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";

using DataFolder = vk::testing::TempDir;

// The driver kept running on one data folder, asked one command at a time.
class Session {
 public:
  explicit Session(const std::filesystem::path& data_dir) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("VORNKETTLE_DATA_DIR=", 0) != 0) env.emplace_back(*e);
    env.push_back("VORNKETTLE_DATA_DIR=" + data_dir.string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = kDriverProgram;
    char* argv[] = {program.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  ~Session() { finish(); }

  // The reply line of one command, parsed.
  Json ask(const std::string& command, const Json& args = Json::object()) {
    const std::string line = Json{{"command", command}, {"args", args}}.dump() + "\n";
    std::fputs(line.c_str(), to_);
    std::fflush(to_);
    std::string reply;
    for (int ch; (ch = std::fgetc(from_)) != EOF && ch != '\n';)
      reply.push_back(static_cast<char>(ch));
    return Json::parse(reply);
  }
  // The success value; fails the test on an error reply.
  Json ok(const std::string& command, const Json& args = Json::object()) {
    Json reply = ask(command, args);
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.contains("ok") ? reply["ok"] : Json();
  }

  int finish() {
    if (pid_ <= 0) return status_;
    std::fclose(to_);
    std::fclose(from_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
};

Json account_request(const std::string& name, const std::string& balance) {
  return {
      {"request", {{"name", name}, {"account_type", "checking"}, {"starting_balance", balance}}}};
}

TEST(MoneyEndToEnd, ATransferMovesBothBalancesInTheListing) {
  DataFolder folder;
  Session vk(folder.path());
  EXPECT_EQ(vk.ok("init_app"), nullptr);
  const std::string checking = vk.ok("create_account", account_request("Checking", "500.00"))["id"];
  const std::string savings = vk.ok("create_account", account_request("Savings", "20"))["id"];

  Json result = vk.ok("create_transfer", {{"request",
                                           {{"from_account_id", checking},
                                            {"to_account_id", savings},
                                            {"amount", "125.50"},
                                            {"date", "2024-06-01"},
                                            {"description", "Rainy day"}}}});
  ASSERT_TRUE(result.contains("transfer_pair_id")) << result.dump();

  Json accounts = vk.ok("get_accounts");
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]["name"], "Checking");
  EXPECT_EQ(accounts[0]["balance"], "374.50");
  EXPECT_EQ(accounts[0]["starting_balance"], "500.00");
  EXPECT_EQ(accounts[1]["name"], "Savings");
  EXPECT_EQ(accounts[1]["balance"], "145.50");

  Json rows = vk.ok("get_transactions", {{"filter", Json::object()}});
  ASSERT_EQ(rows.size(), 2u);
  std::vector<std::string> texts = {rows[0]["description"], rows[1]["description"]};
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Transfer from Checking: Rainy day",
                                             "Transfer to Savings: Rainy day"}));

  EXPECT_EQ(vk.ask("create_transfer", {{"request",
                                        {{"from_account_id", savings},
                                         {"to_account_id", savings},
                                         {"amount", "1"},
                                         {"date", "2024-06-01"}}}}),
            (Json{{"err", "Cannot transfer to the same account"}}));
  EXPECT_EQ(vk.finish(), 0);
}

}  // namespace
