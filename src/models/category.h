// Category: an income or expense category, its create and update requests,
// and the table of built-in categories that every budget starts with.
//
// Nothing here validates content: names, colours, icons and parent ids are
// taken as given (the store's foreign key checks parents). The type and the
// built-in flag never change once a category exists; no request carries them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "models/enums.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models {

struct CreateCategoryRequest;

struct Category {
  std::string id;
  std::string name;
  CategoryType category_type = CategoryType::Expense;
  std::string color;
  std::optional<std::string> icon;
  std::optional<std::string> parent_id;
  bool is_system = false;
  bool is_active = true;
  Timestamp created_at;
  Timestamp updated_at;
  int64_t row_version = 1;

  // A new user category: fresh random id, no icon, no parent, active, not
  // built-in, created_at == updated_at from one clock reading, row version 1.
  static Category create(std::string name, CategoryType category_type, std::string color);
  // A built-in category: as create(), with the given id and is_system true.
  static Category system(std::string id, std::string name, CategoryType category_type,
                         std::string color);

  // create() with the request's icon and parent copied exactly as given (an
  // empty parent text stays an empty text).
  static Category from_request(CreateCategoryRequest request);

  static const FieldTable<Category>& fields();
};

struct CreateCategoryRequest {
  std::string name;
  CategoryType category_type = CategoryType::Expense;
  std::string color;
  std::optional<std::string> icon;
  std::optional<std::string> parent_id;

  static const FieldTable<CreateCategoryRequest>& fields();
};

struct UpdateCategoryRequest {
  std::string id;  // used by the caller to load the category; not applied
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> parent_id;
  std::optional<bool> is_active;

  // Present fields replace the category's: an empty icon is kept as an empty
  // icon (an icon can be set, never removed); an empty parent_id removes the
  // parent. Id, type, is_system, timestamps and row version stay. Never fails.
  void apply_to(Category& category) const;

  static const FieldTable<UpdateCategoryRequest>& fields();
};

// The 35 built-in categories in their fixed order (the four income ones
// first), each made by Category::system and stamped with the time of its
// making. Their ids are referenced by the built-in rules and by existing
// databases and never change.
std::vector<Category> get_default_categories();
// The same list; the name the database seeding uses.
inline std::vector<Category> builtin_categories() { return get_default_categories(); }

}  // namespace vk::models
