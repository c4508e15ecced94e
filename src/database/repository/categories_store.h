// Categories and category rules in the categories and category_rules tables.
//
// Categories are never removed: deletion marks a user category inactive and
// leaves built-in ones untouched (an update may still switch any category
// off or on). Listings show active categories only, built-ins first, then by
// name in byte order. Rules are listed highest priority first (equal
// priorities in no fixed order).
//
// Reads by id report every failure as DatabaseError::NotFound; listings skip
// rows that cannot be read and fail with DatabaseError::Sqlite on a
// statement or stepping failure; writes fail with DatabaseError::Sqlite
// (duplicate ids, a parent or rule category that names no category).
//
// The caller holds the connection lock (run these inside
// Database::with_connection).
#pragma once

#include <string_view>
#include <vector>

#include "database/row_reader.h"
#include "database/sqlite.h"
#include "models/category.h"
#include "models/category_rule.h"

namespace vk::database::repository {

// Maps one row of (id, name, category_type, color, icon, parent_id,
// is_system, is_active, created_at, updated_at, row_version).
models::Category category_from_row(const Row& row);
// Maps one row of (id, category_id, pattern, field, is_regex, priority,
// created_at).
models::CategoryRule category_rule_from_row(const Row& row);

// Every category, inactive ones included, built-in ones first, then by name
// and id: the rows a backup keeps.
std::vector<models::Category> get_every_category(Connection& connection);

models::Category get_category(Connection& connection, std::string_view id);
std::vector<models::Category> get_all_categories(Connection& connection);

// Inserts the record as it is (is_system included, its own timestamps).
void create_category(Connection& connection, const models::Category& category);
// The same insert, except that a row with the id already there stays as it
// is stored (a built-in the user renamed, recoloured or switched off).
void create_category_if_missing(Connection& connection, const models::Category& category);
// Rewrites name, type, colour, icon, parent and is_active; updated_at becomes
// now. is_system and created_at stay. An unknown id changes nothing.
void update_category(Connection& connection, const models::Category& category);
// Marks a user category inactive; a built-in or unknown id changes nothing.
// Nothing that refers to the category is touched.
void delete_category(Connection& connection, std::string_view id);

// Every stored rule.
std::vector<models::CategoryRule> get_category_rules(Connection& connection);
// The user's own rules (those made from a keyword).
std::vector<models::CategoryRule> get_user_category_rules(Connection& connection);
// Stores a rule that is not among the user's own.
void create_category_rule(Connection& connection, const models::CategoryRule& rule);

// Keeps `keyword` as the user's own rule for the category: a description
// rule of priority 100 whose pattern is the keyword lower-cased with the
// full Unicode mapping. When a stored rule of that category already has the
// same pattern after that lower-casing ("CAFÉ" after "café"), whatever its
// field or kind, nothing is written. Either way the call succeeds.
void create_user_category_rule(Connection& connection, std::string_view keyword,
                               std::string_view category_id);

}  // namespace vk::database::repository
