// AppState: the one application state of the process, created at start-up
// and kept until the process ends. Its members, in this order:
//   1. database slot       the open Database (shared handle), empty until the
//                          first successful init_database, never emptied;
//   2. password-lock slot  the EncryptionService, filled by init_database
//                          once the configuration loads;
//   3. layer states        what the layers above keep per application (the
//                          boundary's news ring, leases, maintenance sign,
//                          operation registry and nudge callback, the
//                          network layer's sharing state), made on first use;
//   4. location-warning slot.
// The three slots have a lock each; no code path holds two of them at once.
// The database's connection lock is always taken after the database slot.
//
// Creation opens nothing and starts no thread. The state reads the process
// environment through the Environment it is given (tests hand in their own).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/environment.h"
#include "base/mutex.h"
#include "commands/slot.h"
#include "database/database.h"
#include "services/encryption.h"

namespace vk::commands {

// The warning about a risky data folder, kept in memory only. key names the
// database file at that risk ("<path>|<risk>"); a stored dismissal hides the
// warning only while it equals the key.
struct LocationWarning {
  std::string key;
  std::string text;
  bool operator==(const LocationWarning&) const = default;
};

// The setting that holds the key of the dismissed warning.
inline constexpr const char* kLocationWarningDismissed = "location_warning_dismissed";

class AppState {
 public:
  explicit AppState(base::Environment environment = base::process_environment());
  ~AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // Opens the budget. Calls are serialised: one that overlaps another waits
  // for it and then sees its outcome.
  //  - Database open and password lock loaded: returns at once.
  //  - Database open, password lock not loaded (its configuration failed to
  //    load earlier): loads it again from the database's folder.
  //  - Otherwise: resolves the path, judges the location and stores the
  //    warning (or clears it) before opening, opens the database into the
  //    slot, then loads the password lock from the database's folder.
  // Throws InitError: Refused when another instance holds the lock file,
  // Failed (with the store's or the password lock's display text) for any
  // other failure; a failure no module describes is Failed with the
  // internal-error text. A password-lock failure leaves the database open.
  void init_database();

  // The warning text, unless no warning is kept, no database is open, or the
  // stored dismissal equals the warning's key. A failed read of the setting
  // shows the warning. Never throws, takes no checkpoint.
  std::optional<std::string> location_warning();

  // Stores the kept warning's key as the dismissal; no warning kept: does
  // nothing. Throws DatabaseError (NotInitialized when no database is open,
  // or the store's failure). Takes no checkpoint.
  void dismiss_location_warning();

  // The database slot, held while the guard lives (the local-command frame).
  Slot<std::shared_ptr<database::Database>>::Guard database_slot() { return database_.lock(); }
  // A shared handle to the open database, the slot held only while copying;
  // null when none is open.
  std::shared_ptr<database::Database> database() { return database_.copy(); }

  // The password-lock slot (null until loaded), held while the guard lives.
  Slot<std::unique_ptr<services::EncryptionService>>::Guard password_lock_slot() {
    return password_lock_.lock();
  }

  // The state a layer above the commands keeps for this application, made
  // from T's default constructor on first use and kept, at the same
  // address, until the state ends. One T per state; safe from any thread.
  template <class T>
  T& layer_state() {
    base::MutexLock hold(layer_states_mutex_);
    for (const auto& [type, part] : layer_states_)
      if (*type == typeid(T)) return *static_cast<T*>(part.get());
    auto made = std::make_shared<T>();
    T& kept = *made;
    layer_states_.emplace_back(&typeid(T), std::move(made));
    return kept;
  }

  // A copy of the kept warning, the slot held only while copying.
  std::optional<LocationWarning> kept_location_warning() { return location_warning_.copy(); }

  const base::Environment& environment() const { return environment_; }

 private:
  void load_password_lock(const database::Database& db);

  Slot<std::shared_ptr<database::Database>> database_;
  Slot<std::unique_ptr<services::EncryptionService>> password_lock_;
  base::Mutex layer_states_mutex_;
  std::vector<std::pair<const std::type_info*, std::shared_ptr<void>>> layer_states_
      VK_GUARDED_BY(layer_states_mutex_);
  Slot<std::optional<LocationWarning>> location_warning_;

  base::Environment environment_;
  // Held for the whole of init_database, taken before any slot.
  base::Mutex opening_;
};

}  // namespace vk::commands
