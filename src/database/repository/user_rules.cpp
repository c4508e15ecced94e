/*
 * Deletes a category rule by id, with ownership tested in the same statement, and answers from the
 * change count.
 */
#include "database/repository/user_rules.h"

namespace vk::database::repository {

bool delete_user_category_rule(Connection& connection, std::string_view rule_id) {
  Statement st =
      connection.prepare("DELETE FROM category_rules WHERE id = ?1 AND is_user_created = 1");
  st.bind(1, rule_id);
  st.run();
  return connection.changes() > 0;
}

}  // namespace vk::database::repository
