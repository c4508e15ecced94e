// The encryption commands: the password lock.
//
// Each is one operation of the EncryptionService in the password-lock
// frame; they touch no other slot and never the database.
#include <string>

#include "commands/command_tables.h"
#include "commands/password_lock_frame.h"

namespace vk::commands {

namespace local {

// Whether the password lock is on, and whether this run has unlocked it.
struct EncryptionStatus {
  // get_encryption_status fills this struct by position, so these two members must keep their
  // order; swapped, two bools would still compile and each flag would report the other.
  bool enabled = false;
  bool unlocked = false;
  // Pairs each member with the name it goes by outside; a new member needs a row here as well, or
  // the table will not know it.
  static const models::FieldTable<EncryptionStatus>& fields() {
    // A function-local static is built once, on the first call, even with several threads calling,
    // so the returned reference stays valid for the rest of the run.
    static const models::FieldTable<EncryptionStatus> s{
        "EncryptionStatus",
        {models::field("enabled", &EncryptionStatus::enabled),
         models::field("unlocked", &EncryptionStatus::unlocked)}};
    return s;
  }
};

// Both flags are read within one with_password_lock call, so the pair is taken together and not in
// two separate visits to the service.
EncryptionStatus get_encryption_status(AppState& state) {
  return with_password_lock(state, [](services::EncryptionService& lock) {
    return EncryptionStatus{lock.is_enabled(), lock.is_unlocked()};
  });
}

// The password is only borrowed by the lambda and handed straight to the service; nothing is kept
// here. A failure reaches the caller as whatever the service or the frame throws, since there is
// no reply value to carry it.
void enable_encryption(AppState& state, const std::string& password) {
  with_password_lock(state, [&](services::EncryptionService& lock) { lock.enable(password); });
}

void unlock_encryption(AppState& state, const std::string& password) {
  with_password_lock(state, [&](services::EncryptionService& lock) { lock.unlock(password); });
}

// Needs no password, unlike unlocking, changing and disabling.
void lock_encryption(AppState& state) {
  with_password_lock(state, [](services::EncryptionService& lock) { lock.lock(); });
}

void change_encryption_password(AppState& state, const std::string& old_password,
                                const std::string& new_password) {
  // Old password first, then new. Both are plain strings, so the compiler cannot catch a swap here
  // or in the table's "oldPassword", "newPassword" row.
  with_password_lock(state, [&](services::EncryptionService& lock) {
    lock.change_password(old_password, new_password);
  });
}

void disable_encryption(AppState& state, const std::string& password) {
  with_password_lock(state, [&](services::EncryptionService& lock) { lock.disable(password); });
}

}  // namespace local

CommandTable encryption_commands() {
  return {
      sync_command<&local::get_encryption_status>("get_encryption_status").reads(),
      sync_command<&local::enable_encryption>("enable_encryption", "password"),
      sync_command<&local::unlock_encryption>("unlock_encryption", "password"),
      sync_command<&local::lock_encryption>("lock_encryption"),
      sync_command<&local::change_encryption_password>("change_encryption_password", "oldPassword",
                                                       "newPassword"),
      sync_command<&local::disable_encryption>("disable_encryption", "password"),
  };
}

}  // namespace vk::commands
