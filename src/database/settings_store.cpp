/*
 * Reads, upserts and deletes single app_settings rows by key, each call preparing its own
 * statement and finalising it before returning.
 */
#include "database/settings_store.h"

#include "database/repository/text_limits.h"
#include "models/timestamp.h"

namespace vk::database::repository {

std::optional<std::string> get_setting(Connection& connection, std::string_view key) {
  Statement st = connection.prepare("SELECT value FROM app_settings WHERE key = ?1");
  st.bind(1, key);
  if (!st.step()) return std::nullopt;
  return st.column_text(0);
}

void set_setting(Connection& connection, std::string_view key, std::string_view value) {
  // Runs before the statement is prepared, so a throw here leaves the row as it was.
  require_setting_limits(key, value);
  const models::Timestamp now = models::Timestamp::now();
  // ?2 and ?3 appear twice but are bound once, since a numbered parameter has one value throughout
  // the statement.
  connection
      .prepare(
          "INSERT INTO app_settings (key, value, updated_at) VALUES (?1, ?2, ?3) "
          "ON CONFLICT(key) DO UPDATE SET value = ?2, updated_at = ?3")
      .bind(1, key)
      .bind(2, value)
      .bind(3, now)
      .run();
}

void delete_setting(Connection& connection, std::string_view key) {
  connection.prepare("DELETE FROM app_settings WHERE key = ?1").bind(1, key).run();
}

}  // namespace vk::database::repository
