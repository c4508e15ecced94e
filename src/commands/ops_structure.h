// The bodies of the category and rule operations, and of the two
// categorisations (their rows are in operations.h). Each runs once under the
// connection lock and passes the store's DatabaseError on unchanged unless
// its line says otherwise.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/category_results.h"
#include "database/sqlite.h"
#include "models/category.h"
#include "models/category_rule.h"

namespace vk::commands {

// The active categories, built-in ones first, then by name.
std::vector<models::Category> ops_get_categories(database::Connection& connection);
// Active or not; a missing id is DatabaseError::NotFound.
models::Category ops_get_category(database::Connection& connection, const std::string& id);
// Stores the category Category::from_request builds and returns it.
models::Category ops_create_category(database::Connection& connection,
                                     models::CreateCategoryRequest request);
// Reads (NotFound when missing, built-in ones included), applies the present
// fields, refuses a parent that would make the category its own ancestor
// (Refusal::category_cycle), writes, and returns the record as changed in
// memory: updated_at and row_version as read before the write.
models::Category ops_update_category(database::Connection& connection,
                                     const models::UpdateCategoryRequest& request);
// Deactivates a user category; a built-in or unknown id changes nothing.
void ops_delete_category(database::Connection& connection, const std::string& id);

// Every stored rule, highest priority first.
std::vector<models::CategoryRule> ops_get_category_rules(database::Connection& connection);
// The user's own rules in the store's order, each with the name of its
// category when that category is active (else the empty text).
std::vector<UserCategoryRule> ops_get_user_category_rules(database::Connection& connection);
// Stores a rule for the pattern as given (not trimmed or lower-cased) on the
// field ("description" when none is given), priority 0, not a regular
// expression, with a new id and the current time, and returns it. Equal
// rules may be stored any number of times; an unknown category is the
// store's foreign-key failure.
models::CategoryRule ops_create_category_rule(database::Connection& connection,
                                              const std::string& category_id,
                                              const std::string& pattern,
                                              const std::optional<std::string>& field);
// True when one of the user's own rules had this id and was removed.
bool ops_delete_user_category_rule(database::Connection& connection, const std::string& rule_id);

// Gives each transaction without a category the category of the best
// matching rule: the stored rules (highest priority first) followed by the
// built-in rules, both kept only when their category is active. A
// transaction that has a category, whichever, is never touched. A failed
// write is skipped and not counted. All reads come before the first write.
AutoCategorizeResult ops_auto_categorize_transactions(database::Connection& connection);

// Refuses a keyword that is empty after trimming Unicode white space (it
// would match, and its saved rule would later claim, every transaction)
// with Refusal::empty_keyword before reading anything. Then writes the
// category onto every transaction whose description or payee contains the
// keyword (both lower-cased; only the uncategorised ones when
// match_uncategorized_only), then, when at least one was written and
// save_rule is not false, keeps the lower-cased keyword as the user's own
// rule for the category (once: an equal rule is not stored again). A
// category id that names none is Refusal::category_not_found and nothing is
// written. A failed write is skipped and not counted; a failed rule save
// gives rule_saved false.
BatchCategorizeResult ops_batch_categorize_transactions(database::Connection& connection,
                                                        const std::string& keyword,
                                                        const std::string& category_id,
                                                        bool match_uncategorized_only,
                                                        std::optional<bool> save_rule);

}  // namespace vk::commands
