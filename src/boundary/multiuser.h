// MultiUser: the boundary's part of the sharing state, kept in the AppState
// (made on first use, kept for the state's life): the nudge callback through
// which the sharing threads (a hosting computer's relay thread, a joined
// computer's watcher thread) hand the newest news mark to the interface.
// The rest of the sharing state (the running host, the client connection,
// ...) needs the network layer and lives there (net/multi_user.h), kept
// beside this one in the same AppState.
//
// Each field has a lock of its own; nothing here holds a lock while calling
// out.
#pragma once

#include <functional>
#include <memory>

#include "base/mutex.h"
#include "commands/app_state.h"

namespace vk::boundary {

struct Mark;

class MultiUser {
 public:
  using NudgeCallback = std::function<void(const Mark&)>;

  MultiUser() = default;
  MultiUser(const MultiUser&) = delete;
  MultiUser& operator=(const MultiUser&) = delete;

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

// The state's MultiUser.
MultiUser& multi_user(commands::AppState& state);

}  // namespace vk::boundary
