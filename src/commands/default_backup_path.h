// Where a backup is proposed to go when the user has not picked a place:
// the user's documents folder (or ".") joined with a file name of the
// current time. Creates and tests nothing; never fails.
#pragma once

#include <filesystem>

#include "base/environment.h"
#include "services/backup.h"

namespace vk::commands {

inline std::filesystem::path default_backup_path(const base::Environment& env) {
  return services::backup::get_default_backup_path(env);
}

}  // namespace vk::commands
