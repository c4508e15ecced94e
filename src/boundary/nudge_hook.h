// NudgeHook: where the sharing threads (a hosting computer's relay thread,
// a joined computer's watcher thread) hand the newest news mark to the
// interface. It holds the one nudge callback (nudge.h installs it), kept in
// the AppState (made on first use, kept for the state's life) beside the
// sharing state of the network layer (net/multi_user.h).
//
// The callback has a lock of its own; nothing here holds it while calling
// out.
#pragma once

#include <functional>
#include <memory>

#include "base/mutex.h"
#include "commands/app_state.h"

namespace vk::boundary {

struct Mark;

class NudgeHook {
 public:
  using NudgeCallback = std::function<void(const Mark&)>;

  NudgeHook() = default;
  NudgeHook(const NudgeHook&) = delete;
  NudgeHook& operator=(const NudgeHook&) = delete;

  // Stores the callback, replacing any earlier one.
  void set_on_nudge(NudgeCallback callback);

  // Hands the mark to the stored callback, if any, on the calling thread.
  // The callback is copied out under the field's lock and called after it
  // is released, so a callback may itself replace the callback.
  void nudge(const Mark& mark) const;

  // The stored callback (shared), or null when none is installed; copied
  // under the field's lock, which is released at once.
  std::shared_ptr<const NudgeCallback> on_nudge() const;

 private:
  mutable base::Mutex on_nudge_mutex_;
  std::shared_ptr<const NudgeCallback> on_nudge_ VK_GUARDED_BY(on_nudge_mutex_);
};

// The state's NudgeHook.
NudgeHook& nudge_hook(commands::AppState& state);

}  // namespace vk::boundary
