// SavedHost: the one host this computer has paired with, kept across runs in
// the settings row "joined_host" of the open budget.
//
// Stored form: one compact JSON object, keys in this order: "address"
// (a.b.c.d:port), "fingerprint" (64 lower-case hexadecimal digits),
// "device_token" (only when the row carries a copy), "label", "last_login"
// (null when absent). Reading takes the keys in any order, needs address,
// fingerprint and label as text, takes device_token and last_login as
// optional text and ignores unknown keys.
//
// The device token a host issues is a credential: this program never writes
// it into the saved host. It lives in the device-token store (credentials.h)
// under the account "host-" + fingerprint; a copy is read from a row only
// when an older row already carries one, and keep_token moves it out.
#pragma once

#include <optional>
#include <string>

#include "commands/app_state.h"
#include "models/record_codec.h"

namespace vk::net {

inline constexpr const char* kSavedHostSetting = "joined_host";

// The saved host as the interface sees it:
// {"address","fingerprint_groups","label","last_login"}.
struct SavedHostView {
  std::string address;
  std::string fingerprint_groups;
  std::string label;
  std::optional<std::string> last_login;
  static const models::FieldTable<SavedHostView>& fields();
};

struct SavedHost {
  std::string address;
  std::string fingerprint;
  std::optional<std::string> device_token;
  std::string label;
  std::optional<std::string> last_login;

  static const models::FieldTable<SavedHost>& fields();

  // "host-" + fingerprint: the token's account in the device-token store.
  std::string token_account() const;
  // Hands the token to the device-token store (memory, and the keychain when
  // it can take it); the saved host keeps no copy afterwards.
  void keep_token(const std::string& token);
  // The row's own copy, else the store's (memory first, then the keychain);
  // none when neither has one.
  std::optional<std::string> device_token_of() const;
  // Removes the token from memory and the keychain.
  void forget_token() const;

  // What the interface sees: fingerprint_groups is the empty text for a
  // stored fingerprint that is not 64 hexadecimal digits. Never the token or
  // the bare fingerprint.
  SavedHostView view() const;

  bool operator==(const SavedHost&) const = default;
};

// The open database of the state; throws DatabaseError (not initialized)
// when none is open. The state's slot is held only while copying the handle.
std::shared_ptr<database::Database> db_of(commands::AppState& state);

// The saved host of the open budget: none when no budget is open, there is
// no row, or the row is not a readable stored form (left in place). Throws
// SharingError with the store's display text on a database failure.
std::optional<SavedHost> load_saved_host(commands::AppState& state);

// Writes the stored form (never a token this program holds). Throws
// SharingError: "Database not initialized", or the store's display text.
void store_saved_host(commands::AppState& state, const SavedHost& host);

}  // namespace vk::net
