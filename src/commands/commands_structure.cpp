// The structure commands: categories, category rules, the user's own rules.
#include <optional>
#include <string>
#include <vector>

#include "commands/command_tables.h"
#include "commands/local_frame.h"
#include "commands/ops_structure.h"

namespace vk::commands {

namespace local {

using database::Connection;

// The list is returned by value, so it stays usable after run_local has released the connection
// and the database slot.
std::vector<models::Category> get_categories(AppState& state) {
  // Lookup before :: ignores functions, so this reaches db_work in the get_categories scope even
  // though the enclosing function has the same name.
  return run_local(state, [](Connection& c) { return get_categories::db_work(c); });
}

models::Category get_category(AppState& state, const std::string& id) {
  // Capturing id by reference is enough because run_local finishes the work before it returns.
  return run_local(state, [&](Connection& c) { return get_category::db_work(c, id); });
}

models::Category create_category(AppState& state, models::CreateCategoryRequest request) {
  return run_local(state, [&](Connection& c) {
    // The request is a by-value parameter and the frame runs this work once, so moving from it is
    // sound. The conversion happens inside the frame: if it throws, the checkpoint is still taken.
    return create_category::db_work(c, models::Category::from_request(std::move(request)));
  });
}

models::Category update_category(AppState& state, const models::UpdateCategoryRequest& request) {
  return run_local(state, [&](Connection& c) { return update_category::db_work(c, request); });
}

void delete_category(AppState& state, const std::string& id) {
  // The lambda returns nothing, which selects the void branch of with_open_database; a failure can
  // be seen only as an exception.
  run_local(state, [&](Connection& c) { delete_category::db_work(c, id); });
}

std::vector<models::CategoryRule> get_category_rules(AppState& state) {
  return run_local(state, [](Connection& c) { return get_category_rules::db_work(c); });
}

std::vector<UserCategoryRule> get_user_category_rules(AppState& state) {
  return run_local(state, [](Connection& c) { return get_user_category_rules::db_work(c); });
}

models::CategoryRule create_category_rule(AppState& state, const std::string& category_id,
                                          const std::string& pattern,
                                          const std::optional<std::string>& field) {
  // The shared body takes the Database and makes its own with_connection calls, so only the slot
  // is held here. run_local would already hold the connection lock around it.
  return with_open_database(state, [&](database::Database& db) {
    return ops_create_category_rule(db, category_id, pattern, field);
  });
}

bool delete_user_category_rule(AppState& state, const std::string& rule_id) {
  return run_local(state,
                   [&](Connection& c) { return delete_user_category_rule::db_work(c, rule_id); });
}

}  // namespace local

CommandTable structure_commands() {
  // Keys are matched by position to the parameters after AppState, so their order matters:
  // "categoryId" fills category_id and "pattern" fills pattern. Both are strings, so swapping the
  // two keys would still compile.
  return {
      sync_command<&local::get_categories>("get_categories"),
      sync_command<&local::get_category>("get_category", "id"),
      sync_command<&local::create_category>("create_category", "request"),
      sync_command<&local::update_category>("update_category", "request"),
      sync_command<&local::delete_category>("delete_category", "id"),
      sync_command<&local::get_category_rules>("get_category_rules"),
      sync_command<&local::get_user_category_rules>("get_user_category_rules"),
      sync_command<&local::create_category_rule>("create_category_rule", "categoryId", "pattern",
                                                 "field"),
      sync_command<&local::delete_user_category_rule>("delete_user_category_rule", "ruleId"),
  };
}

}  // namespace vk::commands
