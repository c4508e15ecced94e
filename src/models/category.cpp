/*
 * Builds categories by three routes and applies partial updates to them. Both system() and
 * from_request() go through create(), which sets the id and the timestamps, and then overwrite or
 * add what differs. The built-in list is a compile-time table that get_default_categories() turns
 * into new Category objects on each call. Each fields() returns one shared table that ties text
 * keys to members, with text limits given only on Category's own table.
 */
#include "models/category.h"

#include <array>
#include <utility>

#include "models/record_id.h"
#include "models/text_limits.h"

namespace vk::models {

Category Category::create(std::string name, CategoryType category_type, std::string color) {
  Category c;
  c.id = new_record_id();
  c.name = std::move(name);
  c.category_type = category_type;
  c.color = std::move(color);
  c.created_at = Timestamp::now();
  // Copied rather than read from the clock again: a second reading could be later and make a new
  // category look already updated.
  c.updated_at = c.created_at;
  return c;
}

// The random id that create() assigns is replaced by the fixed one, so the rest of the set-up
// stays in one place. Nothing here checks that `id` is unique or not empty.
Category Category::system(std::string id, std::string name, CategoryType category_type,
                          std::string color) {
  Category c = create(std::move(name), category_type, std::move(color));
  c.id = std::move(id);
  c.is_system = true;
  return c;
}

// The request is taken by value and emptied member by member. Each move touches a different
// member, so icon and parent_id are still intact after the call to create().
Category Category::from_request(CreateCategoryRequest request) {
  Category c = create(std::move(request.name), request.category_type, std::move(request.color));
  c.icon = std::move(request.icon);
  c.parent_id = std::move(request.parent_id);
  return c;
}

// Copies instead of moving, so one request can be applied to several categories. An absent member
// means "leave as is", which is why presence is tested and not content: a present but empty name
// does replace the old one. A caller that wants updated_at to advance must set it itself.
void UpdateCategoryRequest::apply_to(Category& category) const {
  if (name) category.name = *name;
  if (color) category.color = *color;
  if (icon) category.icon = *icon;
  if (parent_id) {
    // An empty parent is how the interface says "no parent".
    if (parent_id->empty())
      category.parent_id.reset();
    else
      category.parent_id = *parent_id;
  }
  // The test asks whether a value was sent, not whether it is true; a sent false must get through
  // to deactivate the category.
  if (is_active) category.is_active = *is_active;
}

// The table is a function-local static: it is built on the first call, that construction is
// thread-safe, and the returned reference stays valid until the program's static objects are
// destroyed. The quoted keys are independent of the member names, so renaming a member does not
// change its key.
const FieldTable<Category>& Category::fields() {
  using R = Category;
  // clang-format off
  static const FieldTable<R> s("Category", {
      field("id", &R::id).unlimited(),
      field("name", &R::name).limit("category name", limits::kName),
      field("category_type", &R::category_type),
      field("color", &R::color).limit("category colour", limits::kShortCode),
      field("icon", &R::icon).limit("category icon", limits::kIcon),
      field("parent_id", &R::parent_id).unlimited(),
      field("is_system", &R::is_system),
      field("is_active", &R::is_active),
      field("created_at", &R::created_at),
      field("updated_at", &R::updated_at),
      field("row_version", &R::row_version).def(1),
  });
  // clang-format on
  return s;
}

const FieldTable<CreateCategoryRequest>& CreateCategoryRequest::fields() {
  using R = CreateCategoryRequest;
  // clang-format off
  static const FieldTable<R> s("CreateCategoryRequest", {
      field("name", &R::name),
      field("category_type", &R::category_type),
      field("color", &R::color),
      field("icon", &R::icon),
      field("parent_id", &R::parent_id),
  });
  // clang-format on
  return s;
}

const FieldTable<UpdateCategoryRequest>& UpdateCategoryRequest::fields() {
  using R = UpdateCategoryRequest;
  // clang-format off
  static const FieldTable<R> s("UpdateCategoryRequest", {
      field("id", &R::id),
      field("name", &R::name),
      field("color", &R::color),
      field("icon", &R::icon),
      field("parent_id", &R::parent_id),
      field("is_active", &R::is_active),
  });
  // clang-format on
  return s;
}

namespace {

// One row of the built-in table. Plain character pointers let the whole table be constexpr; the
// strings are made only when a Category is built from the row.
struct Builtin {
  const char* id;
  const char* name;
  CategoryType type;
  const char* color;
};

// Short names that keep each table row on one line.
constexpr CategoryType kIn = CategoryType::Income;
constexpr CategoryType kEx = CategoryType::Expense;

// The built-in rules of the categoriser and every existing database refer to
// these ids: never rename or reorder them.
constexpr std::array<Builtin, 35> kBuiltins{{
    {"cat_income_salary", "Salary", kIn, "#22c55e"},
    {"cat_income_freelance", "Freelance", kIn, "#10b981"},
    {"cat_income_investment", "Investment Income", kIn, "#14b8a6"},
    {"cat_income_other", "Other Income", kIn, "#06b6d4"},
    {"cat_expense_housing", "Housing/Rent", kEx, "#ef4444"},
    {"cat_expense_mortgage", "Mortgage", kEx, "#dc2626"},
    {"cat_expense_utilities", "Utilities", kEx, "#f97316"},
    {"cat_expense_groceries", "Groceries", kEx, "#eab308"},
    {"cat_expense_dining", "Dining Out", kEx, "#06b6d4"},
    {"cat_expense_coffee", "Coffee & Cafes", kEx, "#92400e"},
    {"cat_expense_transportation", "Transportation", kEx, "#84cc16"},
    {"cat_expense_gas", "Gas & Fuel", kEx, "#65a30d"},
    {"cat_expense_rideshare", "Rideshare", kEx, "#4d7c0f"},
    {"cat_expense_healthcare", "Healthcare", kEx, "#22c55e"},
    {"cat_expense_insurance", "Insurance", kEx, "#14b8a6"},
    {"cat_expense_shopping", "Shopping", kEx, "#8b5cf6"},
    {"cat_expense_entertainment", "Entertainment", kEx, "#3b82f6"},
    {"cat_expense_subscriptions", "Subscriptions", kEx, "#ec4899"},
    {"cat_expense_streaming", "Streaming Services", kEx, "#db2777"},
    {"cat_expense_news", "News & Magazines", kEx, "#be185d"},
    {"cat_expense_apps", "Apps & Software", kEx, "#9d174d"},
    {"cat_expense_music", "Music Services", kEx, "#831843"},
    {"cat_expense_gaming", "Gaming Subscriptions", kEx, "#701a75"},
    {"cat_expense_credit_card", "Credit Card Payments", kEx, "#7c3aed"},
    {"cat_expense_loan", "Loan Payments", kEx, "#6d28d9"},
    {"cat_expense_transfer", "Transfers", kEx, "#5b21b6"},
    {"cat_expense_phone", "Cell Phone", kEx, "#0891b2"},
    {"cat_expense_professional", "Professional Services", kEx, "#4f46e5"},
    {"cat_expense_personal", "Personal Care", kEx, "#a855f7"},
    {"cat_expense_education", "Education", kEx, "#d946ef"},
    {"cat_expense_fees", "Fees & Charges", kEx, "#f43f5e"},
    {"cat_expense_travel", "Travel", kEx, "#0ea5e9"},
    {"cat_expense_pets", "Pets", kEx, "#fb923c"},
    {"cat_expense_gifts", "Gifts & Donations", kEx, "#f472b6"},
    {"cat_expense_other", "Other Expenses", kEx, "#6b7280"},
}};

}  // namespace

// The array's size is written out, so a new row needs the count raised too. With a count larger
// than the number of rows, the remaining entries would hold null pointers, from which no
// std::string may be built.
std::vector<Category> get_default_categories() {
  std::vector<Category> out;
  // The final size is known, so the vector allocates once and no Category is moved while the list
  // grows.
  out.reserve(kBuiltins.size());
  // Walks the table front to back, which is what gives the list its fixed order. Each row reads
  // the clock for itself, so timestamps can differ slightly between categories.
  for (const auto& b : kBuiltins) out.push_back(Category::system(b.id, b.name, b.type, b.color));
  return out;
}

}  // namespace vk::models
