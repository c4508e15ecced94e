// Fixtures of the import, backup and password-lock command tests: a
// temporary home folder holding the data folder and the files the commands
// read and write, and an application whose environment points there, driven
// through the program's dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/environment.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "models/record_codec.h"
#include "support/temp_dir.h"

namespace vk::commands::testing {

namespace fs = std::filesystem;
using models::Json;

// A fresh folder with its path resolved, so the guard's answers compare with it.
using Folder = vk::testing::TempDir;

inline fs::path write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline base::Environment home_env(const fs::path& home, const fs::path& data,
                                  std::map<std::string, std::string> more = {}) {
  more.try_emplace("HOME", home.string());
  more.try_emplace("VORNKETTLE_DATA_DIR", data.string());
  return base::fixed_environment(std::move(more));
}

// One application whose home is `home` and whose data folder is home/data.
class HomeApp {
 public:
  explicit HomeApp(const fs::path& home, std::map<std::string, std::string> more = {})
      : state_(home_env(home, home / "data", std::move(more))), app_{&state_, {}} {}
  // Driven through another table, such as the whole program's.
  HomeApp(const fs::path& home, CommandTable table)
      : state_(home_env(home, home / "data")), app_{&state_, {}}, dispatcher_(std::move(table)) {}

  Reply call(std::string_view name, Json args = Json::object()) {
    auto reply = dispatcher_.invoke(app_, name, Payload::json(std::move(args)));
    if (!reply) throw std::runtime_error("unknown command in a test: " + std::string(name));
    return *reply;
  }
  // The success value with sorted keys, failing the test on an error reply.
  Json ok(std::string_view name, Json args = Json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << " failed: " << r.value.dump();
    return models::to_sorted(r.value);
  }
  // The error text, failing the test on a success reply.
  std::string err(std::string_view name, Json args = Json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " succeeded: " << r.value.dump();
    return r.value.is_string() ? r.value.get<std::string>() : r.value.dump();
  }

  // Opens the budget and returns the id of a new checking account.
  std::string open_with_account(const std::string& name = "Checking") {
    ok("init_app");
    return ok("create_account",
              Json{{"request", {{"name", name}, {"account_type", "checking"}}}})["id"]
        .get<std::string>();
  }

  AppState& state() { return state_; }
  // The texts the replies carry from now on (the window's: the packed form).
  void set_reply_forms(models::WrittenForms forms) { app_.reply_forms = forms; }

 private:
  AppState state_;
  AppHandle app_;
  Dispatcher dispatcher_;
};

}  // namespace vk::commands::testing
