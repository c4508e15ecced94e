/*
 * The callback lives in an immutable shared object: installing swaps the pointer under the mutex,
 * and nudging calls through a reference of its own.
 */
#include "boundary/nudge_hook.h"

#include <utility>

namespace vk::boundary {

void NudgeHook::set_on_nudge(NudgeCallback callback) {
  auto stored = std::make_shared<const NudgeCallback>(std::move(callback));
  base::MutexLock hold(on_nudge_mutex_);
  on_nudge_ = std::move(stored);
}

void NudgeHook::nudge(const Mark& mark) const {
  std::shared_ptr<const NudgeCallback> callback;
  {
    base::MutexLock hold(on_nudge_mutex_);
    callback = on_nudge_;
  }
  // The local reference keeps the function alive even if another thread replaces it during the
  // call. The second test skips an empty std::function, which would throw when called.
  if (callback && *callback) (*callback)(mark);
}

std::shared_ptr<const NudgeHook::NudgeCallback> NudgeHook::on_nudge() const {
  base::MutexLock hold(on_nudge_mutex_);
  return on_nudge_;
}

NudgeHook& nudge_hook(commands::AppState& state) { return state.layer_state<NudgeHook>(); }

}  // namespace vk::boundary
