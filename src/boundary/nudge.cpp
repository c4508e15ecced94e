#include "boundary/nudge.h"

#include <utility>

#include "boundary/nudge_hook.h"

namespace vk::boundary {

models::OrderedJson nudge_payload(const Mark& mark) { return models::encode(mark); }

void install_nudge_callback(commands::AppState& state, commands::EventEmitter emit) {
  nudge_hook(state).set_on_nudge([emit = std::move(emit)](const Mark& mark) {
    if (!emit) return;
    try {
      emit(kNewsNudgeEvent, nudge_payload(mark));
    } catch (...) {
      // Nothing to report to: the sharing thread must keep running.
    }
  });
}

}  // namespace vk::boundary
