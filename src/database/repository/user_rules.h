// Removing one of the user's own category rules (those made from a keyword).
//
// The caller holds the connection lock (run inside
// Database::with_connection).
#pragma once

#include <string_view>

#include "database/sqlite.h"

namespace vk::database::repository {

// Deletes the rule with this id only when it is one of the user's own; true
// when a row was removed. Any other rule, and an id that names none, is left
// alone and answers false. DatabaseError::Sqlite when the statement fails.
bool delete_user_category_rule(Connection& connection, std::string_view rule_id);

}  // namespace vk::database::repository
