#include "commands/settings_bodies.h"

#include <array>

#include "database/settings_store.h"

namespace vk::commands {

namespace get_setting {
std::optional<std::string> db_work(database::Connection& connection, std::string_view key) {
  return database::repository::get_setting(connection, key);
}
}  // namespace get_setting

namespace set_setting {
void db_work(database::Connection& connection, std::string_view key, std::string_view value) {
  database::repository::set_setting(connection, key, value);
}
}  // namespace set_setting

namespace delete_setting {
void db_work(database::Connection& connection, std::string_view key) {
  database::repository::delete_setting(connection, key);
}
}  // namespace delete_setting

bool is_sharing_setting(std::string_view key) noexcept {
  static constexpr std::array<std::string_view, 4> kSharing{
      "host_certificate_der", "host_private_key_der", "host_private_key_in_keychain", "joined_host"};
  for (auto k : kSharing)
    if (k == key) return true;
  return false;
}

}  // namespace vk::commands
