// Opening the budget, the location warning, settings and the data file's
// path.
#include <optional>
#include <string>

#include "base/utf8.h"
#include "commands/app_state.h"
#include "commands/command_error.h"
#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/settings_bodies.h"
#include "database/data_path.h"

namespace vk::commands {

namespace local {

// Takes no path: init_database works from what the state already holds. The get, set and delete
// setting commands below go through run_local, which uses the database this opens.
void init_app(AppState& state) { state.init_database(); }

// An empty optional means there is nothing to warn about; dismiss_location_warning acts on the
// same state object.
std::optional<std::string> get_location_warning(AppState& state) {
  return state.location_warning();
}

void dismiss_location_warning(AppState& state) { state.dismiss_location_warning(); }

// Throws managed_setting for a key that is_sharing_setting claims. Each of the three setting
// commands calls it before run_local, so a refused key is answered without the database being
// asked for.
static void refuse_sharing_setting(const std::string& key) {
  if (is_sharing_setting(key)) throw CommandError::managed_setting();
}

// A sharing key is an error here, not an empty optional, so the caller can tell a refusal from a
// setting without a value.
std::optional<std::string> get_setting(AppState& state, const std::string& key) {
  refuse_sharing_setting(key);
  return run_local(state, [&](database::Connection& c) { return ops_get_setting(c, key); });
}

void set_setting(AppState& state, const std::string& key, const std::string& value) {
  refuse_sharing_setting(key);
  run_local(state, [&](database::Connection& c) { ops_set_setting(c, key, value); });
}

// Refused like a write: deleting a sharing row would change it just as much as setting it.
void delete_setting(AppState& state, const std::string& key) {
  refuse_sharing_setting(key);
  run_local(state, [&](database::Connection& c) { ops_delete_setting(c, key); });
}

// Worked out afresh from the environment, as init_app does, so it answers
// before any database is open.
std::string get_database_path(AppState& state) {
  return base::utf8_lossy(database::get_database_path(state.environment()).native());
}

}  // namespace local

CommandTable app_commands() {
  // The strings after the command name label the function's parameters after the state, by
  // position: for set_setting "key" is the first text and "value" the second. Both are strings, so
  // swapping them would still compile.
  return {
      sync_command<&local::init_app>("init_app"),
      sync_command<&local::get_location_warning>("get_location_warning").reads(),
      sync_command<&local::dismiss_location_warning>("dismiss_location_warning"),
      sync_command<&local::get_setting>("get_setting", "key").reads(),
      sync_command<&local::set_setting>("set_setting", "key", "value"),
      sync_command<&local::delete_setting>("delete_setting", "key"),
      sync_command<&local::get_database_path>("get_database_path").reads(),
  };
}

}  // namespace vk::commands
