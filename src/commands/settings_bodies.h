// The database work of the settings commands, each one closure run under the
// connection lock (inside Database::with_connection). Keys and values are
// taken exactly as given. Failures are DatabaseError.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.h"

namespace vk::commands {

namespace get_setting {
// The stored value, or nullopt when no row has the key.
std::optional<std::string> db_work(database::Connection& connection, std::string_view key);
}

namespace set_setting {
// Inserts the row or replaces its value; updated_at becomes now.
void db_work(database::Connection& connection, std::string_view key, std::string_view value);
}

namespace delete_setting {
// Removes the key's row; a key without a row is no error.
void db_work(database::Connection& connection, std::string_view key);
}

// The settings that the sharing code keeps for itself (the host's TLS
// identity, the saved host): the settings commands neither read nor write
// them, since the private key must not reach the interface.
bool is_sharing_setting(std::string_view key) noexcept;

}  // namespace vk::commands
