// The database work of the settings commands, each one closure run under the
// connection lock (inside Database::with_connection). Keys and values are
// taken exactly as given. Failures are DatabaseError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.h"

namespace vk::commands {

// The stored value, or nullopt when no row has the key.
std::optional<std::string> ops_get_setting(database::Connection& connection, std::string_view key);

// Inserts the row or replaces its value; updated_at becomes now.
void ops_set_setting(database::Connection& connection, std::string_view key,
                     std::string_view value);

// Removes the key's row; a key without a row is no error.
void ops_delete_setting(database::Connection& connection, std::string_view key);

// The settings that the sharing code keeps for itself (the host's TLS
// identity, the saved host): the settings commands neither read nor write
// them, since the private key must not reach the interface.
bool is_sharing_setting(std::string_view key) noexcept;

}  // namespace vk::commands
