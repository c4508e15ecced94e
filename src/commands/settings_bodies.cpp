#include "commands/settings_bodies.h"

#include <array>

#include "database/settings_store.h"

namespace vk::commands {

std::optional<std::string> ops_get_setting(database::Connection& connection, std::string_view key) {
  return database::repository::get_setting(connection, key);
}

void ops_set_setting(database::Connection& connection, std::string_view key,
                     std::string_view value) {
  database::repository::set_setting(connection, key, value);
}

void ops_delete_setting(database::Connection& connection, std::string_view key) {
  database::repository::delete_setting(connection, key);
}

bool is_sharing_setting(std::string_view key) noexcept {
  static constexpr std::array<std::string_view, 4> kSharing{
      "host_certificate_der", "host_private_key_der", "host_private_key_in_keychain",
      "joined_host"};
  for (auto k : kSharing)
    if (k == key) return true;
  return false;
}

}  // namespace vk::commands
