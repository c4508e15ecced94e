// Fixtures of the backup tests: a temporary folder, an open budget in it,
// and the stored rows of a table read back column by column, so a restored
// budget can be compared with its original field by field.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "support/temp_dir.h"

namespace vk::services::testing {

namespace fs = std::filesystem;

using TempFolder = vk::testing::TempDir;

inline void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One stored row: column name to its value as text ("NULL" for NULL),
// prefixed with the storage class so 1 and '1' differ.
using StoredRow = std::map<std::string, std::string>;

// Every row of the table ordered by id, leaving out the named columns.
inline std::vector<StoredRow> stored_rows(database::Database& db, const std::string& table,
                                          const std::vector<std::string>& leave_out = {}) {
  return db.with_connection([&](database::Connection& c) {
    std::vector<StoredRow> rows;
    database::Statement st = c.prepare("SELECT * FROM " + table + " ORDER BY id");
    while (st.step()) {
      StoredRow row;
      for (int i = 0; i < st.column_count(); ++i) {
        const std::string name = st.column_name(i);
        if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
        sqlite3_stmt* raw = st.raw();
        const int type = sqlite3_column_type(raw, i);
        const unsigned char* text = sqlite3_column_text(raw, i);
        row[name] = type == SQLITE_NULL
                        ? "NULL"
                        : std::to_string(type) + ":" + reinterpret_cast<const char*>(text);
      }
      rows.push_back(std::move(row));
    }
    return rows;
  });
}

// The seven tables a backup covers.
inline const std::vector<std::string>& backup_tables() {
  static const std::vector<std::string> tables{
      "accounts",      "categories",    "transactions", "budgets", "recurring_transactions",
      "savings_goals", "category_rules"};
  return tables;
}

}  // namespace vk::services::testing
