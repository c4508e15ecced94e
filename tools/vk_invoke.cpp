// vk-invoke: runs the program's command dispatcher without a window.
//
// Reads one JSON object per line from standard input,
//   {"command": NAME, "args": OBJECT}      ("args" may be left out)
// runs it through the dispatcher with one AppState for the whole run (data
// folder from VORNKETTLE_DATA_DIR, as the program finds it), and writes one
// line per input line to standard output, flushed at once:
//   {"ok": REPLY}   or   {"err": ERROR}
// ERROR is what the interface would receive: a text, or the InitError
// object. A line that is not JSON, or not an object with a text "command",
// gets an {"err": ...} line and the driver goes on. Exits 0 at end of input.
// Events (news nudges) have no window to go to and are dropped. With
// VK_TEST_SHARING_LOOPBACK set, hosting listens on 127.0.0.1 only and is not
// announced, for scripted runs of two instances on one machine.
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/process_tuning.h"
#include "commands/app_state.h"
#include "commands/command_error.h"
#include "commands/dispatcher.h"
#include "lib/program.h"
#include "models/json_depth.h"
#include "models/record_codec.h"
#include "models/written_json.h"

namespace {

using vk::models::Json;
using vk::models::OrderedJson;

// Written straight to the output: a large reply (a listing of tens of
// megabytes) is not copied whole into a line first.
void answer(const char* tag, OrderedJson value) {
  OrderedJson line = OrderedJson::object();
  line[tag] = std::move(value);
  vk::models::write_json(line, nlohmann::detail::output_adapter<char>(std::cout));
  std::cout << '\n' << std::flush;
}

}  // namespace

int main() {
  vk::base::tune_process_memory();
  std::ios::sync_with_stdio(false);
  vk::commands::AppState state;
  vk::lib::join_layers(state);
  // Scripted two-instance runs on one machine share over 127.0.0.1 only.
  if (std::getenv("VK_TEST_SHARING_LOOPBACK")) vk::lib::share_on_loopback_only(state);
  vk::commands::Dispatcher dispatcher(vk::lib::program_commands());
  vk::commands::AppHandle app{&state, {}};

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Json request;
    try {
      request = vk::models::parse_json_limited(line);
    } catch (const Json::exception& e) {
      answer("err", std::string("The line is not valid JSON: ") + e.what());
      continue;
    } catch (const vk::models::DecodeError& e) {
      answer("err", std::string("The line is not valid JSON: ") + e.what());
      continue;
    }
    auto command = request.is_object() ? request.find("command") : request.end();
    if (!request.is_object() || command == request.end() || !command->is_string()) {
      answer("err",
             "Each line must be a JSON object with the command's name as text under "
             "\"command\" and, optionally, its arguments under \"args\".");
      continue;
    }
    const std::string& name = command->get_ref<const std::string&>();
    auto args = request.find("args");
    auto payload = vk::commands::Payload::json(args == request.end() ? Json::object() : *args);
    auto reply = dispatcher.invoke(app, name, std::move(payload));
    if (!reply) {
      answer("err", vk::commands::texts::unknown_command(name));
      continue;
    }
    answer(reply->ok ? "ok" : "err", std::move(reply->value));
  }
  return 0;
}
