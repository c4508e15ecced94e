#include "database/repository/categories_store.h"

#include <string>

#include "database/repository/row_list.h"
#include "database/repository/text_fold.h"

namespace vk::database::repository {
namespace {

using models::Category;
using models::CategoryRule;

constexpr std::string_view kSelectCategoryById =
    "SELECT id, name, category_type, color, icon, parent_id, is_system, is_active, created_at, "
    "updated_at, row_version FROM categories WHERE id = ?1";
constexpr std::string_view kSelectActiveCategories =
    "SELECT id, name, category_type, color, icon, parent_id, is_system, is_active, created_at, "
    "updated_at, row_version FROM categories WHERE is_active = 1 ORDER BY is_system DESC, name";
constexpr std::string_view kSelectRules =
    "SELECT id, category_id, pattern, field, is_regex, priority, created_at FROM category_rules "
    "ORDER BY priority DESC";
constexpr std::string_view kSelectUserRules =
    "SELECT id, category_id, pattern, field, is_regex, priority, created_at FROM category_rules "
    "WHERE is_user_created = 1 ORDER BY priority DESC";

void insert_rule(Connection& connection, const CategoryRule& r, bool user_created) {
  Statement st = connection.prepare(
      "INSERT INTO category_rules (id, category_id, pattern, field, is_regex, priority, "
      "created_at, is_user_created) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  st.bind(1, r.id)
      .bind(2, r.category_id)
      .bind(3, r.pattern)
      .bind(4, r.field)
      .bind(5, r.is_regex)
      .bind(6, r.priority)
      .bind(7, r.created_at)
      .bind(8, user_created);
  st.run();
}

}  // namespace

Category category_from_row(const Row& row) {
  Category c;
  c.id = row.text(0);
  c.name = row.text(1);
  c.category_type = row.enumeration<models::CategoryType>(2);
  c.color = row.text(3);
  c.icon = row.optional_text(4);
  c.parent_id = row.optional_text(5);
  c.is_system = row.boolean(6);
  c.is_active = row.boolean(7);
  c.created_at = row.timestamp(8);
  c.updated_at = row.timestamp(9);
  c.row_version = row.int64(10);
  return c;
}

CategoryRule category_rule_from_row(const Row& row) {
  CategoryRule r;
  r.id = row.text(0);
  r.category_id = row.text(1);
  r.pattern = row.text(2);
  r.field = row.text(3);
  r.is_regex = row.boolean(4);
  r.priority = row.int32(5);
  r.created_at = row.timestamp(6);
  return r;
}

Category get_category(Connection& connection, std::string_view id) {
  return read_one(
      connection, kSelectCategoryById, [&](Statement& st) { st.bind(1, id); }, category_from_row);
}

std::vector<Category> get_all_categories(Connection& connection) {
  return read_all(connection, kSelectActiveCategories, no_parameters, category_from_row);
}

void create_category(Connection& connection, const Category& c) {
  Statement st = connection.prepare(
      "INSERT INTO categories (id, name, category_type, color, icon, parent_id, is_system, "
      "is_active, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  st.bind(1, c.id)
      .bind(2, c.name)
      .bind(3, c.category_type)
      .bind(4, c.color)
      .bind(5, c.icon)
      .bind(6, c.parent_id)
      .bind(7, c.is_system)
      .bind(8, c.is_active)
      .bind(9, c.created_at)
      .bind(10, c.updated_at);
  st.run();
}

void update_category(Connection& connection, const Category& c) {
  Statement st = connection.prepare(
      "UPDATE categories SET name = ?1, category_type = ?2, color = ?3, icon = ?4, "
      "parent_id = ?5, is_active = ?6, updated_at = ?7 WHERE id = ?8");
  st.bind(1, c.name)
      .bind(2, c.category_type)
      .bind(3, c.color)
      .bind(4, c.icon)
      .bind(5, c.parent_id)
      .bind(6, c.is_active)
      .bind(7, models::Timestamp::now())
      .bind(8, c.id);
  st.run();
}

void delete_category(Connection& connection, std::string_view id) {
  Statement st = connection.prepare(
      "UPDATE categories SET is_active = 0, updated_at = ?1 WHERE id = ?2 AND is_system = 0");
  st.bind(1, models::Timestamp::now()).bind(2, id);
  st.run();
}

std::vector<CategoryRule> get_category_rules(Connection& connection) {
  return read_all(connection, kSelectRules, no_parameters, category_rule_from_row);
}

std::vector<CategoryRule> get_user_category_rules(Connection& connection) {
  return read_all(connection, kSelectUserRules, no_parameters, category_rule_from_row);
}

void create_category_rule(Connection& connection, const CategoryRule& rule) {
  insert_rule(connection, rule, false);
}

void create_user_category_rule(Connection& connection, std::string_view keyword,
                               std::string_view category_id) {
  const std::string pattern = unicode_lower(keyword);
  // SQLite's LOWER folds A to Z only, so the comparison is made here, over
  // the category's rules (served by the index on category_id).
  {
    Statement st = connection.prepare("SELECT pattern FROM category_rules WHERE category_id = ?1");
    st.bind(1, category_id);
    while (st.step()) {
      if (st.column_class(0) != StorageClass::Text) continue;
      std::string stored;
      try {
        stored = st.column_text(0);
      } catch (const DatabaseError&) {
        continue;  // not UTF-8: no keyword can equal it
      }
      if (unicode_lower(stored) == pattern) return;
    }
  }
  insert_rule(connection,
              CategoryRule::with_priority(std::string(category_id), pattern, "description", 100),
              true);
}

}  // namespace vk::database::repository
