#include "commands/update_keys.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/transaction.h"

namespace vk::commands {
namespace {

// `kept` names keys a screen sends that the request does not read: they are
// known, and left as stored.
template <class R>
std::optional<std::string> first_unknown(const models::Json& request,
                                         std::initializer_list<std::string_view> kept = {}) {
  const auto& defs = R::fields().defs();
  auto known = [&](const std::string& key) {
    for (auto k : kept)
      if (k == key) return true;
    for (const auto& f : defs) {
      if (!f.read) continue;
      if (f.name == key) return true;
      for (const auto& a : f.aliases)
        if (a == key) return true;
    }
    return false;
  };
  for (auto it = request.begin(); it != request.end(); ++it) {
    if (known(it.key())) continue;
    std::string text = "unknown field `" + it.key() + "`, expected one of ";
    bool first = true;
    for (const auto& f : defs) {
      if (!f.read) continue;
      text += (first ? "`" : ", `") + f.name + "`";
      first = false;
    }
    return text;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unknown_update_key(std::string_view command, const models::Json& args) {
  if (!command.starts_with("update_") || !args.is_object()) return std::nullopt;
  const auto it = args.find("request");
  if (it == args.end() || !it->is_object()) return std::nullopt;
  const models::Json& request = *it;
  if (command == "update_account") return first_unknown<models::UpdateAccountRequest>(request);
  if (command == "update_transaction")
    return first_unknown<models::UpdateTransactionRequest>(request);
  if (command == "update_category") return first_unknown<models::UpdateCategoryRequest>(request);
  if (command == "update_budget") return first_unknown<models::UpdateBudgetRequest>(request);
  // Edit Goal shows the goal's type and sends it back; a goal keeps the type
  // it was made with.
  if (command == "update_goal")
    return first_unknown<models::UpdateGoalRequest>(request, {"goal_type"});
  if (command == "update_recurring") return first_unknown<models::UpdateRecurringRequest>(request);
  return std::nullopt;
}

}  // namespace vk::commands
