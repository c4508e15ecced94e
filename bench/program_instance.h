// One instance of the whole program inside a benchmark's process: an
// AppState on its own data folder with the program's dispatcher, sharing on
// 127.0.0.1 only, and its news-nudge callback recorded. Commands are asked
// as a caller of the program asks them (the window, vk-invoke): through the
// dispatcher, so an asynchronous command such as boundary_invoke runs on a
// task thread and its caller waits for the reply.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

#include "base/environment.h"
#include "boundary/nudge.h"
#include "commands/app_state.h"
#include "commands/dispatcher.h"
#include "lib/program.h"
#include "models/record_codec.h"
#include "models/written_json.h"
#include "support/loopback_port.h"

namespace vk::bench {

class ProgramInstance {
 public:
  explicit ProgramInstance(const std::filesystem::path& data_dir)
      : state_(base::fixed_environment({{"VORNKETTLE_DATA_DIR", data_dir.string()}})),
        dispatcher_(lib::program_commands()) {
    lib::join_layers(state_);
    lib::share_on_loopback_only(state_);
    boundary::install_nudge_callback(state_,
                                     [this](std::string_view, const models::OrderedJson& mark) {
                                       std::lock_guard<std::mutex> hold(mu_);
                                       last_seq_ = mark["seq"].get<uint64_t>();
                                       heard_at_ = std::chrono::steady_clock::now();
                                       cv_.notify_all();
                                     });
  }

  // A command that must succeed; its reply's value.
  models::OrderedJson ok(const std::string& name, models::Json args = models::Json::object()) {
    auto reply = dispatcher_.invoke(app_, name, commands::Payload::json(std::move(args)));
    if (!reply || !reply->ok)
      throw std::runtime_error(name + " failed: " + (reply ? reply->value.dump() : ""));
    return std::move(reply->value);
  }
  // A boundary operation through boundary_invoke; a refusal stops the run.
  // Its value as it came (written as text, or a tree).
  models::OrderedJson op(const std::string& name, const models::Json& args) {
    models::OrderedJson r = ok("boundary_invoke", models::Json{{"command", name}, {"args", args}});
    if (r["status"] != "ok") throw std::runtime_error(name + " refused: " + r.dump());
    return std::move(r["value"]);
  }

  // The same, asked as the window asks it: its reply values carry the
  // window's packed form alone (commands/app_handle.h).
  models::OrderedJson window_op(const std::string& name, const models::Json& args) {
    const commands::AppHandle window{&state_, {}, models::WrittenForms::Packed};
    auto reply = dispatcher_.invoke(
        window, "boundary_invoke",
        commands::Payload::json(models::Json{{"command", name}, {"args", args}}));
    if (!reply || !reply->ok || reply->value["status"] != "ok")
      throw std::runtime_error(name + " refused");
    return std::move(reply->value["value"]);
  }

  // When the first nudge past seq was heard.
  std::chrono::steady_clock::time_point heard_past(uint64_t seq) {
    std::unique_lock<std::mutex> hold(mu_);
    if (!cv_.wait_for(hold, std::chrono::seconds(10), [&] { return last_seq_ > seq; }))
      throw std::runtime_error("no nudge within 10 s");
    return heard_at_;
  }

  commands::AppState& state() { return state_; }

 private:
  commands::AppState state_;
  commands::Dispatcher dispatcher_;
  commands::AppHandle app_{&state_, {}};
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t last_seq_ = 0;
  std::chrono::steady_clock::time_point heard_at_;
};

}  // namespace vk::bench
