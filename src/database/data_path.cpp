#include "database/data_path.h"

namespace vk::database {

std::filesystem::path get_database_path() { return get_database_path(base::process_environment()); }

std::filesystem::path get_database_path(const base::Environment& env) {
  constexpr const char* kFile = "vornkettle.db";
  if (auto dir = env("VORNKETTLE_DATA_DIR"); dir && !dir->empty())
    return std::filesystem::path(*dir) / kFile;
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty())
    return std::filesystem::path(*xdg) / "vornkettle" / kFile;
  if (auto home = env("HOME"))
    return std::filesystem::path(*home) / ".local" / "share" / "vornkettle" / kFile;
  return kFile;
}

}  // namespace vk::database
