// AppHandle: what a command that needs the running application receives in
// place of a window toolkit handle: the managed state and the way to emit an
// application event to every listening web view. Copies share the
// application; emit may be called from any thread and may be empty (no
// window, as in the headless driver), in which case events are dropped.
#pragma once

#include <functional>
#include <string_view>

#include "models/record_codec.h"
#include "models/written_json.h"

namespace vk::commands {

class AppState;

using EventEmitter =
    std::function<void(std::string_view event, const models::OrderedJson& payload)>;

struct AppHandle {
  AppState* state = nullptr;
  EventEmitter emit;
  // The texts the caller's replies need of a value written ahead of time
  // (models/written_json.h): the dispatcher writes a command's reply with
  // these. The window reads the packed form alone; every other caller
  // (vk-invoke, the host's replies to peers, tests) the plain text.
  models::WrittenForms reply_forms = models::WrittenForms::Plain;
};

// The reply_forms of a caller that reads the packed form alone (the window).
inline constexpr models::WrittenForms kPackedReplies = models::WrittenForms::Packed;

}  // namespace vk::commands
