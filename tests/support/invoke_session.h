// The headless driver (tools/vk-invoke) kept running on one data folder and
// asked one line at a time, so that later lines can use the ids earlier
// replies gave. For the end-to-end tests of tests/tools.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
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

namespace vk::testing {

class InvokeSession {
 public:
  using Json = nlohmann::json;

  // `home`, when given, is the driver's HOME: the folder whose files its
  // commands may read.
  explicit InvokeSession(const std::filesystem::path& data_dir,
                         const std::filesystem::path& home = {}) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("VORNKETTLE_DATA_DIR=", 0) != 0 &&
          (home.empty() || std::string(*e).rfind("HOME=", 0) != 0))
        env.emplace_back(*e);
    env.push_back("VORNKETTLE_DATA_DIR=" + data_dir.string());
    if (!home.empty()) env.push_back("HOME=" + home.string());
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = std::string(VK_BINARY_DIR) + "/tools/vk-invoke";
    char* argv[] = {program.data(), nullptr};
    const int rc = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + program);
    to_ = ::fdopen(in[1], "w");
    from_ = ::fdopen(out[0], "r");
  }
  InvokeSession(const InvokeSession&) = delete;
  InvokeSession& operator=(const InvokeSession&) = delete;
  ~InvokeSession() { finish(); }

  // The reply line to one input line, as written.
  std::string send_line(const std::string& line) {
    write_line(line);
    return read_line();
  }
  // The two halves of send_line, for a test that acts while a command runs.
  void write_line(const std::string& line) {
    std::fputs((line + "\n").c_str(), to_);
    std::fflush(to_);
  }
  std::string read_line() {
    std::string reply;
    for (int ch; (ch = std::fgetc(from_)) != EOF && ch != '\n';)
      reply.push_back(static_cast<char>(ch));
    return reply;
  }
  // Ends the driver at once, as a power cut or a crash would, and waits
  // for it.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    std::fclose(to_);
    std::fclose(from_);
  }
  // The reply to one input line, parsed.
  Json send(const Json& line) { return Json::parse(send_line(line.dump())); }
  // The reply to one command.
  Json ask(const std::string& command, const Json& args = Json::object()) {
    return send({{"command", command}, {"args", args}});
  }
  // The success value of one command; fails the test on an error reply.
  Json ok(const std::string& command, const Json& args = Json::object()) {
    Json reply = ask(command, args);
    EXPECT_TRUE(reply.contains("ok")) << command << ": " << reply.dump();
    return reply.contains("ok") ? reply["ok"] : Json();
  }
  // The boundary's reply envelope for one operation.
  Json invoke(const std::string& op, Json args) {
    Json reply = send(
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

  // Ends the input and waits for the driver: its exit status.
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

}  // namespace vk::testing
