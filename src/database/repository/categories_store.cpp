/*
 * Keeps categories and the rules that assign them. Each of the two tables has its own column list,
 * C for categories and R for rules, from which statements, parameter numbers and row positions are
 * taken. Both category inserts share one binding function, and both ways of adding a rule end in
 * insert_rule, which sets the flag that later tells user rules from the others. Adding a user rule
 * first looks for an equal pattern in the same category and does nothing when it finds one.
 */
#include "database/repository/categories_store.h"

#include <string>

#include "base/utf8.h"
#include "database/repository/record_columns.h"
#include "database/repository/text_limits.h"
#include "database/row_reader.h"

namespace vk::database::repository {
namespace {

using models::Category;
using models::CategoryRule;

constexpr const auto& C = kCategoryColumns;
constexpr const auto& R = kCategoryRuleColumns;
const std::string kSelectCategoryById = C.select(" WHERE id = ?1");
// is_system is stored as 0 or 1, so descending order puts the system categories first, then sorts
// by name within each group.
const std::string kSelectActiveCategories =
    C.select(" WHERE is_active = 1 ORDER BY is_system DESC, name");
// Inactive categories are included, and id settles the order of equal names, so the listing is the
// same on each read.
const std::string kSelectEveryCategory = C.select(" ORDER BY is_system DESC, name, id");
const std::string kInsertCategory = C.insert();
const std::string kInsertMissingCategory = C.insert(/*or_ignore=*/true);
const std::string kUpdateCategory = C.update();
// Highest priority first; rules of equal priority come in no fixed order.
const std::string kSelectRules = R.select(" ORDER BY priority DESC");
const std::string kSelectUserRules = R.select(" WHERE is_user_created = 1 ORDER BY priority DESC");
const std::string kInsertRule = R.insert();

// user_created is a separate argument because category_rule_from_row does not read that column: a
// rule that was read back does not say who made it, so the caller has to.
void insert_rule(Connection& connection, const CategoryRule& r, bool user_created) {
  require_text_limits(r);
  Statement st = connection.prepare(kInsertRule);
  st.bind(R.insert_param("id"), r.id)
      .bind(R.insert_param("category_id"), r.category_id)
      .bind(R.insert_param("pattern"), r.pattern)
      .bind(R.insert_param("field"), r.field)
      .bind(R.insert_param("is_regex"), r.is_regex)
      .bind(R.insert_param("priority"), r.priority)
      .bind(R.insert_param("created_at"), r.created_at)
      .bind(R.insert_param("is_user_created"), user_created);
  st.run();
}

}  // namespace

Category category_from_row(const Row& row) {
  Category c;
  c.id = row.text(C.at("id"));
  c.name = row.text(C.at("name"));
  c.category_type = row.enumeration<models::CategoryType>(C.at("category_type"));
  c.color = row.text(C.at("color"));
  c.icon = row.optional_text(C.at("icon"));
  c.parent_id = row.optional_text(C.at("parent_id"));
  c.is_system = row.boolean(C.at("is_system"));
  c.is_active = row.boolean(C.at("is_active"));
  c.created_at = row.timestamp(C.at("created_at"));
  c.updated_at = row.timestamp(C.at("updated_at"));
  c.row_version = row.int64(C.at("row_version"));
  return c;
}

CategoryRule category_rule_from_row(const Row& row) {
  CategoryRule r;
  r.id = row.text(R.at("id"));
  r.category_id = row.text(R.at("category_id"));
  r.pattern = row.text(R.at("pattern"));
  r.field = row.text(R.at("field"));
  r.is_regex = row.boolean(R.at("is_regex"));
  r.priority = row.int32(R.at("priority"));
  r.created_at = row.timestamp(R.at("created_at"));
  return r;
}

Category get_category(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectCategoryById, [&](Statement& st) { st.bind(1, id); }, category_from_row);
}

std::vector<Category> get_every_category(Connection& connection) {
  return read_list(connection, kSelectEveryCategory, no_parameters, category_from_row);
}

std::vector<Category> get_all_categories(Connection& connection) {
  return read_list(connection, kSelectActiveCategories, no_parameters, category_from_row);
}

// Serves both the plain and the or-ignore insert, whose parameters are numbered alike. row_version
// is read from the table but not bound here.
static void bind_category_insert(Statement& st, const Category& c) {
  st.bind(C.insert_param("id"), c.id)
      .bind(C.insert_param("name"), c.name)
      .bind(C.insert_param("category_type"), c.category_type)
      .bind(C.insert_param("color"), c.color)
      .bind(C.insert_param("icon"), c.icon)
      .bind(C.insert_param("parent_id"), c.parent_id)
      .bind(C.insert_param("is_system"), c.is_system)
      .bind(C.insert_param("is_active"), c.is_active)
      .bind(C.insert_param("created_at"), c.created_at)
      .bind(C.insert_param("updated_at"), c.updated_at);
}

void create_category(Connection& connection, const Category& c) {
  require_text_limits(c);
  Statement st = connection.prepare(kInsertCategory);
  bind_category_insert(st, c);
  st.run();
}

void create_category_if_missing(Connection& connection, const Category& c) {
  // With the or-ignore form, a category whose id is already stored is left exactly as it is,
  // without an error, so this can be repeated without undoing a user's changes.
  Statement st = connection.prepare(kInsertMissingCategory);
  bind_category_insert(st, c);
  st.run();
}

void update_category(Connection& connection, const Category& c) {
  require_text_limits(c);
  Statement st = connection.prepare(kUpdateCategory);
  // is_system and created_at are not bound, so an update does not make a category a system one or
  // the reverse, whatever c holds.
  st.bind(C.update_param("name"), c.name)
      .bind(C.update_param("category_type"), c.category_type)
      .bind(C.update_param("color"), c.color)
      .bind(C.update_param("icon"), c.icon)
      .bind(C.update_param("parent_id"), c.parent_id)
      .bind(C.update_param("is_active"), c.is_active)
      .bind(C.update_param("updated_at"), models::Timestamp::now())
      .bind(C.update_key_param(), c.id);
  st.run();
}

void delete_category(Connection& connection, std::string_view id) {
  // The is_system condition protects system categories: for one of them, as for an unknown id, the
  // statement matches no row and the call returns without an error.
  Statement st = connection.prepare(
      "UPDATE categories SET is_active = 0, updated_at = ?1 WHERE id = ?2 AND is_system = 0");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

std::vector<CategoryRule> get_category_rules(Connection& connection) {
  return read_list(connection, kSelectRules, no_parameters, category_rule_from_row);
}

std::vector<CategoryRule> get_user_category_rules(Connection& connection) {
  return read_list(connection, kSelectUserRules, no_parameters, category_rule_from_row);
}

void create_category_rule(Connection& connection, const CategoryRule& rule) {
  insert_rule(connection, rule, false);
}

void create_user_category_rule(Connection& connection, std::string_view keyword,
                               std::string_view category_id) {
  // Folded once here and compared with each stored pattern folded the same way: the keyword
  // "Coffee" becomes "coffee" and equals a stored "COFFEE". The folded text is also what gets
  // stored.
  const std::string pattern = base::full_lower_case(keyword);
  // SQLite's LOWER folds A to Z only, so the comparison is made here, over
  // the category's rules (served by the index on category_id).
  {
    // Every rule of the category is compared, not only user rules, so a keyword already covered by
    // a built-in rule adds nothing. The same keyword in another category is not looked at. The
    // block ends this statement before the insert begins.
    Statement st = connection.prepare("SELECT pattern FROM category_rules WHERE category_id = ?1");
    st.bind(1, category_id);
    while (st.step()) {
      // A pattern stored as another class, such as NULL or a number, is passed over so that one
      // odd row does not stop the user from adding a rule.
      if (st.column_class(0) != StorageClass::Text) continue;
      std::string stored;
      try {
        stored = st.column_text(0);
      } catch (const DatabaseError&) {
        continue;  // not UTF-8: no keyword can equal it
      }
      if (base::full_lower_case(stored) == pattern) return;
    }
  }
  // The new rule applies to the description field with priority 100, so it is listed ahead of any
  // rule with a lower number.
  insert_rule(connection,
              CategoryRule::with_priority(std::string(category_id), pattern, "description", 100),
              true);
}

}  // namespace vk::database::repository
