// Where the budget's database file lies. The first rule that applies wins:
//   1. VORNKETTLE_DATA_DIR set and not empty: <it>/vornkettle.db
//   2. XDG_DATA_HOME set and not empty:      <it>/vornkettle/vornkettle.db
//   3. HOME set:                             <it>/.local/share/vornkettle/vornkettle.db
//   4. otherwise the relative "vornkettle.db" (the working folder).
// Values are taken as bytes and joined as path components; a relative value
// gives a relative path. Reads the environment only: creates nothing and
// cannot fail.
#pragma once

#include <filesystem>

#include "base/environment.h"

namespace vk::database {

std::filesystem::path get_database_path();
std::filesystem::path get_database_path(const base::Environment& env);

}  // namespace vk::database
