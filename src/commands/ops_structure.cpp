/*
 * Carries the category and rule operations to the repository functions, adding the checks,
 * defaults and category names that the store calls here do not supply. The two categorisations
 * share one shape: they load the transactions, decide in memory, hand a single batch of
 * assignments to write_transaction_categories and count from the flags it returns. Nothing is kept
 * between calls except what the connection stores.
 */
#include "commands/ops_structure.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/utf8.h"
#include "commands/refusal.h"
#include "database/repository/categories_store.h"
#include "database/repository/category_assignment.h"
#include "database/repository/transaction_listing.h"
#include "database/repository/user_rules.h"
#include "models/blank_text.h"
#include "services/builtin_rules.h"
#include "services/categorizer.h"

namespace vk::commands {

namespace repo = database::repository;
using database::Connection;
using database::DatabaseError;

using models::is_blank;

std::vector<models::Category> ops_get_categories(Connection& connection) {
  return repo::get_all_categories(connection);
}

models::Category ops_get_category(Connection& connection, const std::string& id) {
  return repo::get_category(connection, id);
}

models::Category ops_create_category(Connection& connection,
                                     models::CreateCategoryRequest request) {
  const models::Category category = models::Category::from_request(std::move(request));
  repo::create_category(connection, category);
  return category;
}

namespace {
// A category whose parent chain comes back to it would be its own ancestor:
// the backup's parents-first order could not be kept, and the screens
// would nest it forever. The walk ends at a category without a parent, at
// one that is not stored, or at a cycle that older data already holds
// among other categories.
void refuse_cycle(Connection& connection, const models::Category& category) {
  // Ids already visited, which bound the walk. If D gets parent B while the stored rows say B
  // under C and C under B, the walk visits B, then C, and stops at the second B: D is not part of
  // that loop, so the change is accepted.
  std::unordered_set<std::string> seen;
  std::optional<std::string> next = category.parent_id;
  while (next && !next->empty()) {
    // Compared before the lookup, because the stored row of this category still has its old
    // parent. With A stored under B, moving B under A goes from A to B, which is the category
    // itself, and is refused.
    if (*next == category.id) throw Refusal::category_cycle();
    if (!seen.insert(*next).second) return;
    try {
      next = repo::get_category(connection, *next).parent_id;
    } catch (const DatabaseError& e) {
      // A parent without a row ends the chain like a root; other store failures must reach the
      // caller, since the chain could not be followed to its end.
      if (e.kind() != DatabaseError::Kind::NotFound) throw;
      return;
    }
  }
}
}  // namespace

models::Category ops_update_category(Connection& connection,
                                     const models::UpdateCategoryRequest& request) {
  models::Category category = repo::get_category(connection, request.id);
  request.apply_to(category);
  // Runs on the changed copy and before the write, so a refusal leaves the stored row as it was.
  // An update that carries no parent, or leaves the category without one, cannot close a loop and
  // skips the walk.
  if (request.parent_id && category.parent_id) refuse_cycle(connection, category);
  repo::update_category(connection, category);
  return category;
}

void ops_delete_category(Connection& connection, const std::string& id) {
  repo::delete_category(connection, id);
}

std::vector<models::CategoryRule> ops_get_category_rules(Connection& connection) {
  return repo::get_category_rules(connection);
}

std::vector<UserCategoryRule> ops_get_user_category_rules(Connection& connection) {
  const std::vector<models::CategoryRule> rules = repo::get_user_category_rules(connection);
  const std::vector<models::Category> categories = repo::get_all_categories(connection);
  // Keys and values are views into the strings of categories, which must stay alive and unchanged
  // while the map is used.
  std::unordered_map<std::string_view, std::string_view> name_of;
  for (const auto& c : categories) name_of.emplace(c.id, c.name);

  std::vector<UserCategoryRule> out;
  out.reserve(rules.size());
  for (const auto& r : rules) {
    auto it = name_of.find(r.category_id);
    out.push_back(UserCategoryRule{r.id, r.pattern, r.category_id,
                                   it == name_of.end() ? std::string() : std::string(it->second),
                                   r.created_at.to_stored_string()});
  }
  return out;
}

models::CategoryRule ops_create_category_rule(Connection& connection,
                                              const std::string& category_id,
                                              const std::string& pattern,
                                              const std::optional<std::string>& field) {
  models::CategoryRule rule =
      models::CategoryRule::create(category_id, pattern, field.value_or("description"));
  repo::create_category_rule(connection, rule);
  return rule;
}

bool ops_delete_user_category_rule(Connection& connection, const std::string& rule_id) {
  return repo::delete_user_category_rule(connection, rule_id);
}

AutoCategorizeResult ops_auto_categorize_transactions(Connection& connection) {
  const std::vector<models::Category> categories = repo::get_all_categories(connection);
  std::unordered_map<std::string, std::string> name_of;
  name_of.reserve(categories.size());
  for (const auto& c : categories) name_of.emplace(c.id, c.name);
  auto active = [&](const std::string& id) { return name_of.find(id) != name_of.end(); };

  // Order matters: stored rules go in ahead of the built-in ones. Rules of inactive categories are
  // dropped before matching, so they cannot win a transaction that a later rule with an active
  // category would also match.
  std::vector<models::CategoryRule> rules;
  for (auto& r : repo::get_category_rules(connection))
    if (active(r.category_id)) rules.push_back(std::move(r));
  for (auto& r : services::get_default_rules())
    if (active(r.category_id)) rules.push_back(std::move(r));
  const services::Categorizer categorizer(std::move(rules));

  const std::vector<models::Transaction> transactions =
      repo::get_transactions(connection, models::TransactionFilter{});

  // Entries at the same index in chosen and assignments belong to the same transaction, so both
  // are appended together or not at all.
  std::vector<std::string> chosen;
  std::vector<repo::CategoryAssignment> assignments;
  chosen.reserve(transactions.size());
  assignments.reserve(transactions.size());
  for (const auto& t : transactions) {
    if (t.category_id) continue;
    std::optional<std::string> category = categorizer.categorize(t);
    if (!category || !active(*category)) continue;
    chosen.push_back(std::move(*category));
    assignments.push_back({t.id, {}});
  }
  // The ids are filled in once chosen has stopped growing, so they are taken from strings that no
  // longer move.
  for (size_t i = 0; i < chosen.size(); ++i) assignments[i].category_id = chosen[i];
  const std::vector<bool> written = repo::write_transaction_categories(connection, assignments);

  AutoCategorizeResult result;
  // Counts successful writes per category; the keys are views into chosen, which must not change
  // until the breakdown is built. If the choices are food, food, rent and the flags true, false,
  // true, the total is 2, with food 1 and rent 1.
  std::unordered_map<std::string_view, uint64_t> counts;
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (!written[i]) continue;
    ++result.total_categorized;
    ++counts[chosen[i]];
  }

  result.breakdown.reserve(counts.size());
  // An unordered map is walked here, so the order of the breakdown is unspecified.
  for (const auto& [id, count] : counts) {
    auto it = name_of.find(std::string(id));
    result.breakdown.push_back(CategoryBreakdown{
        std::string(id), it == name_of.end() ? std::string() : it->second, count});
  }
  return result;
}

BatchCategorizeResult ops_batch_categorize_transactions(Connection& connection,
                                                        const std::string& keyword,
                                                        const std::string& category_id,
                                                        bool match_uncategorized_only,
                                                        std::optional<bool> save_rule) {
  if (is_blank(keyword)) throw Refusal::empty_keyword();
  try {
    // The record itself is not needed; the lookup is there to refuse an unknown id before the
    // transactions are read or written.
    repo::get_category(connection, category_id);
  } catch (const DatabaseError&) {
    throw Refusal::category_not_found();
  }
  const std::vector<models::Transaction> transactions =
      repo::get_transactions(connection, models::TransactionFilter{});
  // Lower-cased but not trimmed: "Cafe" finds "CAFE 12", while " Cafe" with a leading space needs
  // that space in the text too.
  const std::string needle = base::full_lower_case(keyword);

  std::vector<repo::CategoryAssignment> assignments;
  for (const auto& t : transactions) {
    // Without the flag, a matching transaction that already has a category is given the new one.
    if (match_uncategorized_only && t.category_id) continue;
    const bool matches =
        base::full_lower_case(t.description).find(needle) != std::string::npos ||
        (t.payee && base::full_lower_case(*t.payee).find(needle) != std::string::npos);
    if (matches) assignments.push_back({t.id, category_id});
  }
  const std::vector<bool> written = repo::write_transaction_categories(connection, assignments);

  BatchCategorizeResult result;
  result.keyword = keyword;
  result.total_updated = static_cast<uint64_t>(std::count(written.begin(), written.end(), true));

  // A missing save_rule counts as true. No rule is kept when nothing was written, even if it was
  // asked for.
  if (result.total_updated > 0 && save_rule.value_or(true)) {
    // The assignments have been written by now, so a failure to save the rule is reported in the
    // result instead of thrown, and the caller still gets total_updated.
    try {
      repo::create_user_category_rule(connection, needle, category_id);
      result.rule_saved = true;
    } catch (const DatabaseError&) {
      result.rule_saved = false;
    }
  }
  return result;
}

}  // namespace vk::commands
