#include "commands/nudge.h"

#include <utility>

namespace vk::commands {

models::OrderedJson nudge_payload(const boundary::Mark& mark) { return models::encode(mark); }

void install_nudge_callback(AppState& state, EventEmitter emit) {
  state.multi_user().set_on_nudge([emit = std::move(emit)](const boundary::Mark& mark) {
    if (!emit) return;
    try {
      emit(kNewsNudgeEvent, nudge_payload(mark));
    } catch (...) {
      // Nothing to report to: the sharing thread must keep running.
    }
  });
}

}  // namespace vk::commands
