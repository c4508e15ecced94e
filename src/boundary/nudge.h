// The nudge path from the sharing threads to the interface. The setup hook
// of the window calls install_nudge_callback once at start-up with the
// application's event emitter; from then on every mark the sharing code
// hands to NudgeHook::nudge is emitted as the event "news-nudge" with the
// mark as payload, {"run": text, "seq": number} in that order. The callback
// runs on the calling sharing thread, takes no lock of the program's, and
// swallows every failure of the emitter: a lost nudge is made good by the
// next one and by the interface's own polling.
#pragma once

#include "boundary/mark.h"
#include "commands/app_handle.h"
#include "commands/app_state.h"
#include "models/record_codec.h"

namespace vk::boundary {

inline constexpr const char* kNewsNudgeEvent = "news-nudge";

// The event payload of a mark.
models::OrderedJson nudge_payload(const Mark& mark);

// Installs, in the state's sharing state, the callback that emits
// "news-nudge" through emit (which it keeps).
void install_nudge_callback(commands::AppState& state, commands::EventEmitter emit);

}  // namespace vk::boundary
