// Fixtures of the command-layer tests: a temporary data folder, an AppState
// whose environment points there, and calls through the real dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/environment.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "models/record_codec.h"
#include "models/written_json.h"
#include "support/temp_dir.h"

namespace vk::commands::testing {

using models::Json;
using models::OrderedJson;

using TempDir = vk::testing::TempDir;

inline base::Environment data_dir_env(const std::filesystem::path& dir) {
  return base::fixed_environment({{"VORNKETTLE_DATA_DIR", dir.string()}});
}

inline const char* const kAlreadyOpen =
    "vornKettle is already open in another window on this computer. Switch to that window, or "
    "close it before opening vornKettle again.";

// One application on a data folder, driven through the program's dispatcher.
class App {
 public:
  explicit App(const std::filesystem::path& data_dir)
      : state_(data_dir_env(data_dir)), app_{&state_, {}} {}
  // Driven through another table, such as the whole program's.
  App(const std::filesystem::path& data_dir, CommandTable table)
      : state_(data_dir_env(data_dir)), app_{&state_, {}}, dispatcher_(std::move(table)) {}

  Reply call(std::string_view name, Json args = Json::object()) {
    auto reply = dispatcher_.invoke(app_, name, Payload::json(std::move(args)));
    if (!reply) throw std::runtime_error("unknown command in a test: " + std::string(name));
    return *reply;
  }
  // The success value, failing the test on an error reply.
  OrderedJson ok(std::string_view name, Json args = Json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_TRUE(r.ok) << name << " failed: " << r.value.dump();
    return models::tree_of(std::move(r.value));
  }
  // The error value, failing the test on a success reply.
  OrderedJson err(std::string_view name, Json args = Json::object()) {
    Reply r = call(name, std::move(args));
    EXPECT_FALSE(r.ok) << name << " succeeded: " << r.value.dump();
    return r.value;
  }

  AppState& state() { return state_; }
  const AppHandle& handle() const { return app_; }
  const Dispatcher& dispatcher() const { return dispatcher_; }

 private:
  AppState state_;
  AppHandle app_;
  Dispatcher dispatcher_;
};

}  // namespace vk::commands::testing
