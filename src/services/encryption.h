// The password lock. A key derived from the password (Argon2id) must decrypt
// (AES-256-GCM) the verification value kept in encryption.json to a fixed
// verification text. Nothing else is encrypted; the lock only reports and
// changes its own state:
//   disabled  enabled false, no key held
//   locked    enabled true, no key held (the state after every start)
//   unlocked  enabled true, key held in memory
// Every failure is an EncryptionError whose what() is the user's text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "services/encryption_config.h"
#include "services/encryption_error.h"

namespace vk::services {

// A 32-byte AES-256 key; its bytes are wiped when it is destroyed or
// overwritten by another key.
class Key {
 public:
  static constexpr size_t size = 32;
  Key() = default;
  explicit Key(std::span<const uint8_t, size> bytes);
  Key(const Key& other) = default;
  Key& operator=(const Key& other) = default;
  ~Key();

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<uint8_t, size> bytes_{};
};

namespace encryption {

// Argon2id v19, 65536 KiB, 3 passes, 4 lanes, 32-byte output, no secret and
// no associated data, over the password's UTF-8 bytes and the salt as given.
// Throws KeyDerivation with the function's text (e.g. a salt under 8 bytes).
Key derive_key(std::string_view password, std::span<const uint8_t> salt);

// At least 8 characters (code points, not bytes), then at least one upper-
// and one lower-case letter (Unicode case properties) and one ASCII digit.
// Throws WeakPassword with the first rule that fails.
void validate_password_strength(std::string_view password);

}  // namespace encryption

// One per process, owned by the application state's password-lock slot,
// which admits one caller at a time: the service itself takes no lock. It is
// the only writer of its file. Each operation either completes or throws and
// leaves the state in memory and the file as they were; the one exception is
// change_password, which stays unlocked under the old key once the old
// password has been accepted. The state in memory changes only after the new
// configuration has been written. Passwords and keys are never logged,
// written or returned.
class EncryptionService {
 public:
  // Loads <data_dir>/encryption.json (see load_config_file): absent means
  // disabled; an enabled lock starts locked. Throws Io or Serialization.
  explicit EncryptionService(const std::filesystem::path& data_dir);

  EncryptionService(const EncryptionService&) = delete;
  EncryptionService& operator=(const EncryptionService&) = delete;

  // Writes the current configuration (see save_config_file). Throws Io.
  void save_config() const;

  // AES-256-GCM without associated data. encrypt_bytes draws a fresh 12-byte
  // nonce and returns nonce | ciphertext | 16-byte tag. decrypt_bytes refuses
  // input under 12 bytes ("Ciphertext too short") and input whose tag does not
  // verify, both as Decryption.
  static ByteString encrypt_bytes(std::span<const uint8_t> plaintext, const Key& key);
  static ByteString decrypt_bytes(std::span<const uint8_t> data, const Key& key);

  // Sets the first password: refuses a lock that already has one
  // (AlreadyEnabled; a lock marked enabled but lacking its salt or
  // verification value has none and is replaced), then a weak password; new
  // salt and verification value; ends unlocked.
  void enable(std::string_view password);
  // NotEnabled when disabled; WrongPassword when the password does not
  // verify (state unchanged); otherwise holds the key. Never writes the file.
  void unlock(std::string_view password);
  // Drops the held key; the file is not touched.
  void lock() noexcept;
  // Checks the password as unlock does, then writes a disabled
  // configuration and drops the key.
  void disable(std::string_view password);
  // Refuses a weak new password before looking at the old one; checks the
  // old password as unlock does; writes a new salt and verification value
  // and holds the new key.
  void change_password(std::string_view old_password, std::string_view new_password);

  bool is_enabled() const noexcept { return config_.enabled; }
  bool is_unlocked() const noexcept { return key_.has_value(); }

  const EncryptionConfig& config() const noexcept { return config_; }
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  Key verify(std::string_view password) const;

  std::filesystem::path path_;
  EncryptionConfig config_;
  std::optional<Key> key_;
};

}  // namespace vk::services
