// Shared fixtures of the store's tests: a temporary folder, raw SQL helpers
// and a fixed clock.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/sqlite.h"
#include "models/timestamp.h"
#include "support/temp_dir.h"

namespace vk::database::testing {

using TempDir = vk::testing::TempDir;

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The first column of every row, as text ("NULL" for NULL).
inline std::vector<std::string> column(Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  Statement st = c.prepare(sql);
  while (st.step()) {
    const auto* t = sqlite3_column_text(st.raw(), 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "NULL");
  }
  return out;
}

inline std::string scalar(Connection& c, const std::string& sql) {
  auto col = column(c, sql);
  return col.empty() ? "<no row>" : col.front();
}

inline std::vector<std::string> versions(Connection& c) {
  return column(c, "SELECT version FROM schema_version ORDER BY version");
}

inline std::vector<std::string> all_versions() {
  std::vector<std::string> v;
  for (int i = 1; i <= 12; ++i) v.push_back(std::to_string(i));
  return v;
}

// Column names of a table in their physical order.
inline std::vector<std::string> columns_of(Connection& c, const std::string& table) {
  return column(c, "SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid");
}

// Replaces the clock while in scope.
class FixedClock {
 public:
  explicit FixedClock(const std::string& stored) {
    now_ = *models::Timestamp::parse_stored(stored);
    models::Timestamp::set_clock([t = now_] { return t; });
  }
  ~FixedClock() { models::Timestamp::set_clock({}); }
  void set(const std::string& stored) {
    now_ = *models::Timestamp::parse_stored(stored);
    models::Timestamp::set_clock([t = now_] { return t; });
  }
  const models::Timestamp& now() const { return now_; }

 private:
  models::Timestamp now_;
};

}  // namespace vk::database::testing
