// The money operations through boundary_invoke in the built headless
// driver, as the interface sends them: accounts, a transfer, the notices a
// reader catches up on, and refusals that come back as replies.
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace {

using Json = nlohmann::json;

const std::string kDriverProgram = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";

// The driver kept running on one data folder, asked one line at a time, so
// that later lines can use the ids earlier replies gave.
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
  Json ask(const Json& line) {
    const std::string text = line.dump() + "\n";
    std::fputs(text.c_str(), to_);
    std::fflush(to_);
    std::string reply;
    for (int ch; (ch = std::fgetc(from_)) != EOF && ch != '\n';)
      reply.push_back(static_cast<char>(ch));
    return Json::parse(reply);
  }
  // The boundary's reply envelope for one operation.
  Json invoke(const std::string& op, Json args) {
    Json reply = ask(
        {{"command", "boundary_invoke"}, {"args", {{"command", op}, {"args", std::move(args)}}}});
    EXPECT_TRUE(reply.contains("ok")) << op << ": " << reply.dump();
    return reply.contains("ok") ? reply["ok"] : Json();
  }
  // The value of an ok envelope; fails the test on a refusal.
  Json value(const std::string& op, Json args) {
    Json envelope = invoke(op, std::move(args));
    EXPECT_EQ(envelope["status"], "ok") << op << ": " << envelope.dump();
    return envelope["value"];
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

Json account(const std::string& name, const std::string& balance) {
  return {
      {"request", {{"name", name}, {"account_type", "checking"}, {"starting_balance", balance}}}};
}

}  // namespace

TEST(BoundaryMoneyEndToEnd, ATransferThroughTheLocalBoundaryWithItsNoticesAndRefusals) {
  vk::testing::TempDir folder;
  Session vk(folder.path());
  EXPECT_EQ(vk.ask({{"command", "init_app"}}), Json({{"ok", nullptr}}));
  Json mark = vk.value("news_catch_up", Json::object())["mark"];

  Json checking = vk.value("create_account", account("Checking", "500.00"));
  Json savings = vk.value("create_account", account("Savings", "20"));
  EXPECT_EQ(checking["row_version"], 2);
  const std::string from = checking["id"], to = savings["id"];

  Json transfer = vk.value("create_transfer", {{"request",
                                                {{"from_account_id", from},
                                                 {"to_account_id", to},
                                                 {"amount", "125.50"},
                                                 {"date", "2024-06-01"}}}});
  Json listed = vk.value("get_accounts", nullptr);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Checking");
  EXPECT_EQ(listed[0]["balance"], "374.50");
  EXPECT_EQ(listed[1]["balance"], "145.50");
  EXPECT_EQ(vk.value("get_transaction_count", nullptr), 2);

  Json news = vk.value("news_catch_up", {{"mark", mark}});
  std::vector<std::string> ids;
  for (const auto& n : news["notices"]) {
    EXPECT_EQ(n["kind"], "record_changed");
    EXPECT_EQ(n["area"], "money");
    ids.push_back(n["record_id"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{from, to, transfer["from_transaction_id"],
                                           transfer["to_transaction_id"]}));

  // Refusals are ordinary replies carrying the kind and the sentence.
  EXPECT_EQ(vk.invoke("create_transfer", {{"request",
                                           {{"from_account_id", from},
                                            {"to_account_id", from},
                                            {"amount", "1"},
                                            {"date", "2024-06-01"}}}}),
            Json::parse(R"({"status":"err",
                "error":{"kind":"invalid","message":"Cannot transfer to the same account"},
                "sentence":"Cannot transfer to the same account"})"));
  Json stale = vk.invoke("update_account", {{"request", {{"id", from}, {"name", "Main"}}},
                                            {"expected_row_version", 1}});
  EXPECT_EQ(stale["error"], Json::parse(R"({"kind":"stale","record":"account",
                                             "expected":1,"actual":2})"));
  EXPECT_EQ(vk.invoke("get_calendar_events",
                      {{"startDate", "1900-01-01"}, {"endDate", "2100-01-01"}})["sentence"],
            "That date range is too long.");
  EXPECT_EQ(vk.finish(), 0);
}
