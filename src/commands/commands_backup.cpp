// The backup commands: backup export, inspection and restore.
//
// Paths pass the path guard first: export_backup guards the folder it writes
// into (validate_export_path), get_backup_info and import_backup the file
// they read (validate_path). export_backup and import_backup hold the
// database slot from after the path checks until their checkpoint, taken
// whether the work succeeded or not; get_backup_info and
// get_default_backup_path never touch the database.
#include <string>

#include "base/utf8.h"
#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/path_guard.h"
#include "services/backup.h"

namespace vk::commands {

namespace local {

namespace backup = services::backup;

std::string get_default_backup_path(AppState& state) {
  return base::utf8_lossy(backup::get_default_backup_path(state.environment()).native());
}

services::BackupMetadata export_backup(AppState& state, const std::string& path) {
  const auto target = validate_export_path(path, state.environment());
  return with_open_database(
      state, [&](database::Database& db) { return backup::export_backup_to_file(db, target); });
}

services::BackupMetadata get_backup_info(AppState& state, const std::string& path) {
  return backup::get_backup_info(validate_path(path, state.environment()));
}

services::RestoreReport import_backup(AppState& state, const std::string& path) {
  const auto source = validate_path(path, state.environment());
  return with_open_database(
      state, [&](database::Database& db) { return backup::import_backup_from_file(db, source); });
}

}  // namespace local

CommandTable backup_commands() {
  return {
      sync_command<&local::get_default_backup_path>("get_default_backup_path").reads(),
      sync_command<&local::export_backup>("export_backup", "path"),
      sync_command<&local::get_backup_info>("get_backup_info", "path").reads(),
      sync_command<&local::import_backup>("import_backup", "path"),
  };
}

}  // namespace vk::commands
