// The database work of the category and rule operations, and of the two
// categorisations. Each db_work runs once under Database::with_connection
// (the caller holds the connection lock) and passes the store's
// DatabaseError on unchanged unless its line says otherwise. The local
// commands and the boundary handlers both call these.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/category_results.h"
#include "database/database.h"
#include "database/sqlite.h"
#include "models/category.h"
#include "models/category_rule.h"

namespace vk::commands {

namespace get_categories {
// The active categories, built-in ones first, then by name.
std::vector<models::Category> db_work(database::Connection& connection);
}  // namespace get_categories
namespace get_category {
// Active or not; a missing id is DatabaseError::NotFound.
models::Category db_work(database::Connection& connection, std::string_view id);
}  // namespace get_category
namespace create_category {
// Inserts the category as built and returns it unchanged.
models::Category db_work(database::Connection& connection, models::Category category);
}  // namespace create_category
namespace update_category {
// Reads (NotFound when missing, built-in ones included), applies the present
// fields, writes, and returns the record as changed in memory: updated_at
// and row_version as read before the write.
models::Category db_work(database::Connection& connection,
                         const models::UpdateCategoryRequest& request);
}  // namespace update_category
namespace delete_category {
// Deactivates a user category; a built-in or unknown id changes nothing.
void db_work(database::Connection& connection, std::string_view id);
}  // namespace delete_category

namespace get_category_rules {
// Every stored rule, highest priority first.
std::vector<models::CategoryRule> db_work(database::Connection& connection);
}  // namespace get_category_rules
namespace get_user_category_rules {
// The user's own rules in the store's order, each with the name of its
// category when that category is active (else the empty text).
std::vector<UserCategoryRule> db_work(database::Connection& connection);
}  // namespace get_user_category_rules
namespace create_category_rule {
// Inserts the rule (not one of the user's own) and returns it unchanged.
models::CategoryRule db_work(database::Connection& connection, models::CategoryRule rule);
}  // namespace create_category_rule
namespace delete_user_category_rule {
// True when one of the user's own rules had this id and was removed.
bool db_work(database::Connection& connection, std::string_view rule_id);
}  // namespace delete_user_category_rule

namespace auto_categorize_transactions {
// Gives each transaction without a category the category of the best
// matching rule: the stored rules (highest priority first) followed by the
// built-in rules, both kept only when their category is active. A
// transaction that has a category, whichever, is never touched. A failed
// write is skipped and not counted. All reads come before the first write.
AutoCategorizeResult db_work(database::Connection& connection);
}  // namespace auto_categorize_transactions

namespace batch_categorize_transactions {
// Writes the category onto every transaction whose description or payee
// contains the keyword (both lower-cased; only the uncategorised ones when
// match_uncategorized_only), then, when at least one was written and
// save_rule is not false, keeps the lower-cased keyword as the user's own
// rule for the category (once: an equal rule is not stored again). A
// category id that names none is Refusal::category_not_found and nothing
// is written. A failed write is
// skipped and not counted; a failed rule save gives rule_saved false.
// The keyword is not checked here: see ops_batch_categorize_transactions.
BatchCategorizeResult db_work(database::Connection& connection, const std::string& keyword,
                              const std::string& category_id, bool match_uncategorized_only,
                              std::optional<bool> save_rule);
}  // namespace batch_categorize_transactions

// Refuses a keyword that is empty after trimming Unicode white space (it
// would match, and its saved rule would later claim, every transaction) with
// Refusal::empty_keyword before taking the
// connection lock; otherwise runs batch_categorize_transactions::db_work
// under one hold of the lock.
BatchCategorizeResult ops_batch_categorize_transactions(database::Database& database,
                                                        const std::string& keyword,
                                                        const std::string& category_id,
                                                        bool match_uncategorized_only,
                                                        std::optional<bool> save_rule);

// The rule that ops_create_category_rule stores, built but not stored: the
// pattern as given (not trimmed or lower-cased), the field ("description"
// when none is given), priority 0, not a regular expression, a new id and
// the current time.
models::CategoryRule build_category_rule(const std::string& category_id, const std::string& pattern,
                                         const std::optional<std::string>& field);

// Builds a rule for the pattern as given (not trimmed or lower-cased) on the
// field ("description" when none is given), priority 0, and stores it under
// one hold of the connection lock. Equal rules may be stored any number of
// times; an unknown category is the store's foreign-key failure.
models::CategoryRule ops_create_category_rule(database::Database& database,
                                              const std::string& category_id,
                                              const std::string& pattern,
                                              const std::optional<std::string>& field);

}  // namespace vk::commands
