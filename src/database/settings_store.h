// The key-value settings of app_settings. Keys belong to the code that uses
// them; values are whatever text (plain or JSON) their owner writes. Every
// call reads or writes the table afresh; nothing is cached. The caller holds
// the connection lock (run these inside Database::with_connection).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.h"

namespace vk::database::repository {

// The key's value, or nullopt when no row has the key. Any other failure
// (including a stored value that is not text) is DatabaseError::Sqlite.
std::optional<std::string> get_setting(Connection& connection, std::string_view key);

// Creates the row or replaces its value; updated_at becomes now in the
// stored form. Failure: DatabaseError::Sqlite.
void set_setting(Connection& connection, std::string_view key, std::string_view value);

// Removes the key's row; a key that does not exist is no error.
void delete_setting(Connection& connection, std::string_view key);

}  // namespace vk::database::repository
