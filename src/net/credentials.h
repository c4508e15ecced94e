// The device-token store: secrets (device tokens, the host's private key)
// kept under an account text in the process's memory and, where it can, in
// the desktop's keychain (the freedesktop Secret Service, service name
// "vornKettle"), so that they outlive the run without touching the budget's
// database.
//
// load, store and forget never report an error: a keychain that cannot
// help shows only as none or false. lookup tells the three answers apart
// for callers to whom a locked keychain and a missing entry mean different
// things (the host's identity).
//
// When VORNKETTLE_NO_KEYCHAIN is present in the environment, whatever its
// value, the keychain is never touched and secrets last for the run only.
//
// Keychain calls block the calling thread until the Secret Service answers.
// They must never run on the window's thread: a call made on the thread
// that owns GLib's default main context is refused (unavailable) without
// reaching the bus. The memory map's lock is never held during a keychain
// call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/mutex.h"

namespace vk::net::credentials {

inline constexpr const char* kService = "vornKettle";
inline constexpr const char* kNoKeychainVariable = "VORNKETTLE_NO_KEYCHAIN";

enum class Answer {
  Found,        // the secret is there
  Absent,       // the keychain answered that there is no such entry, and
                // neither a matching entry nor its default collection is locked
  Unavailable,  // no answer: no Secret Service, locked, refused, switched off
};

struct Lookup {
  Answer answer = Answer::Absent;
  std::string secret;  // set when Found
};

// One place secrets can live beyond the run.
class Keychain {
 public:
  virtual ~Keychain() = default;
  virtual Lookup read(const std::string& account) = 0;
  // True when the keychain took the secret.
  virtual bool write(const std::string& account, const std::string& secret) = 0;
  // Failures, a missing entry included, are ignored.
  virtual void erase(const std::string& account) = 0;
};

// The Secret Service on the session bus, through libsecret.
std::shared_ptr<Keychain> secret_service();

// Memory in front of a keychain (none: memory only).
class Store {
 public:
  // honour_switch: consult VORNKETTLE_NO_KEYCHAIN at every call.
  explicit Store(std::shared_ptr<Keychain> keychain, bool honour_switch = true);

  std::optional<std::string> load(const std::string& account);
  bool store(const std::string& account, const std::string& secret);
  void forget(const std::string& account);
  // Memory first; then the keychain's own answer. Switched off or without a
  // keychain, a secret not in memory is Absent: nothing can be kept, so
  // nothing is withheld.
  Lookup lookup(const std::string& account);

 private:
  Keychain* keychain() const;

  std::shared_ptr<Keychain> keychain_;
  bool honour_switch_;
  base::Mutex mutex_;
  std::unordered_map<std::string, std::string> memory_ VK_GUARDED_BY(mutex_);
};

// The process-wide store over the Secret Service.
Store& process_store();

inline std::optional<std::string> load(const std::string& account) {
  return process_store().load(account);
}
inline bool store(const std::string& account, const std::string& secret) {
  return process_store().store(account, secret);
}
inline void forget(const std::string& account) { process_store().forget(account); }

}  // namespace vk::net::credentials
