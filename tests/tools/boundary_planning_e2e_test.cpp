// Planning and reports end to end through the headless driver's
// boundary_invoke: the versions a budget and a recurring item carry after
// their writes, the stale refusal of an edit that started from an older one,
// a refused report, and the notices the writes left.
#include "support/temp_dir.h"
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::json;

const std::string kDriver = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";

// The driver kept running on one data folder, asked one line at a time.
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
    std::string program = kDriver;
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

  Json ask(const Json& line) {
    std::fputs((line.dump() + "\n").c_str(), to_);
    std::fflush(to_);
    std::string reply;
    for (int ch; (ch = std::fgetc(from_)) != EOF && ch != '\n';) reply.push_back(static_cast<char>(ch));
    return Json::parse(reply);
  }
  // The reply envelope of one boundary operation.
  Json invoke(const std::string& op, Json args) {
    Json reply = ask({{"command", "boundary_invoke"}, {"args", {{"command", op}, {"args", std::move(args)}}}});
    EXPECT_TRUE(reply.contains("ok")) << op << ": " << reply.dump();
    return reply.contains("ok") ? reply["ok"] : Json();
  }
  // The value of a successful operation.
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

}  // namespace

TEST(BoundaryPlanning, WritesCarryTheirVersionsAndAnOlderEditIsRefused) {
  vk::testing::TempDir folder;
  Session vk(folder.path());
  ASSERT_EQ(vk.ask({{"command", "init_app"}}), Json({{"ok", nullptr}}));
  const Json mark = vk.value("news_catch_up", Json::object())["mark"];

  Json budget = vk.value("create_budget",
                         {{"request", {{"name", "Food"}, {"category_id", "cat_expense_groceries"},
                                       {"amount", "400"}, {"period", "monthly"},
                                       {"start_date", "2024-01-01"}}}});
  const std::string id = budget["id"];
  EXPECT_EQ(budget["row_version"], 2);

  auto edit = [&](const char* amount) {
    return vk.invoke("update_budget",
                     {{"request", {{"id", id}, {"amount", amount}}}, {"expected_row_version", 2}});
  };
  Json first = edit("450");
  EXPECT_EQ(first["value"]["row_version"], 4);
  EXPECT_EQ(first["value"]["amount"], "450");
  EXPECT_EQ(edit("500"), Json::parse(R"({"status":"err",
      "error":{"kind":"stale","record":"budget","expected":2,"actual":4},
      "sentence":"This budget was changed by someone else while you were editing it (you started from version 2, it is now version 4). Reopen it to see their changes."})"));

  // A recurring item on an account made by the local command.
  Json account = vk.ask({{"command", "create_account"},
                         {"args", {{"request", {{"name", "Checking"}, {"account_type", "checking"}}}}}});
  Json item = vk.value("create_recurring",
                       {{"request", {{"account_id", account["ok"]["id"]}, {"transaction_type", "expense"},
                                     {"amount", "12.5"}, {"description", "Gym"},
                                     {"frequency", "monthly"}, {"start_date", "2024-06-01"}}}});
  EXPECT_EQ(item["row_version"], 2);
  EXPECT_EQ(vk.value("deactivate_recurring", {{"id", item["id"]}})["recurring_id"], item["id"]);
  EXPECT_EQ(vk.value("get_recurring_by_id", {{"id", item["id"]}})["row_version"], 3);

  EXPECT_EQ(vk.invoke("get_cash_flow_report", {{"startDate", "1900-01-01"}, {"endDate", "2024-01-01"}}),
            Json::parse(R"({"status":"err","error":{"kind":"invalid",
                "message":"That date range is too long."},"sentence":"That date range is too long."})"));

  // Four writes, four notices: two of the budget, two of the item.
  Json news = vk.value("news_catch_up", {{"mark", mark}});
  ASSERT_EQ(news["notices"].size(), 4u) << news.dump();
  EXPECT_EQ(news["notices"][1], Json({{"kind", "record_changed"}, {"area", "planning"},
                                      {"record_kind", "budget"}, {"record_id", id}}));
  EXPECT_EQ(news["notices"][3]["record_kind"], "recurring");
  EXPECT_EQ(vk.finish(), 0);
}
