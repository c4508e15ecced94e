// The frame of the password-lock commands: take the password-lock slot of
// AppState and hold it for the whole operation (key derivation included),
// so one lock command runs at a time; an empty slot (no budget opened yet,
// or the lock's configuration failed to load) is PasswordLockNotLoaded,
// whose what() is "Encryption not initialized". No other slot is taken.
#pragma once

#include <utility>

#include "base/error.h"
#include "commands/app_state.h"

namespace vk::commands {

class PasswordLockNotLoaded : public base::Error {
 public:
  PasswordLockNotLoaded() : base::Error("Encryption not initialized") {}
};

// Runs op(EncryptionService&) on the loaded lock and returns its result.
template <class F>
decltype(auto) with_password_lock(AppState& state, F&& op) {
  auto slot = state.password_lock_slot();
  if (!*slot) throw PasswordLockNotLoaded();
  return std::forward<F>(op)(**slot);
}

}  // namespace vk::commands
