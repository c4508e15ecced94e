// MultiUser: the sharing state held by AppState. For now it carries only the
// nudge path: the callback through which the sharing threads (a hosting
// computer's relay thread, a joined computer's watcher thread) hand the
// newest news mark to the interface. Hosting and joining join it with the
// sharing commands.
//
// Each field has a lock of its own; nothing here holds a lock while calling
// out.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace vk::boundary {
struct Mark;
}

namespace vk::commands {

class MultiUser {
 public:
  using NudgeCallback = std::function<void(const boundary::Mark&)>;

  MultiUser() = default;
  MultiUser(const MultiUser&) = delete;
  MultiUser& operator=(const MultiUser&) = delete;

  // Stores the callback, replacing any earlier one.
  void set_on_nudge(NudgeCallback callback);

  // Hands the mark to the stored callback, if any, on the calling thread.
  // The callback is copied out under the field's lock and called after it
  // is released, so a callback may itself replace the callback.
  void nudge(const boundary::Mark& mark) const;

 private:
  mutable std::mutex on_nudge_mutex_;
  std::shared_ptr<const NudgeCallback> on_nudge_;
};

}  // namespace vk::commands
