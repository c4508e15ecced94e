#include "commands/request_keys.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "models/account.h"
#include "models/budget.h"
#include "models/category.h"
#include "models/recurring_transaction.h"
#include "models/savings_goal.h"
#include "models/transaction.h"
#include "models/transaction_filter.h"
#include "models/transfer.h"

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

// The unknown key of the object held under `argument`, if it holds one.
template <class R>
std::optional<UnknownKey> in(const models::Json& args, const char* argument,
                             std::initializer_list<std::string_view> kept = {}) {
  const auto it = args.find(argument);
  if (it == args.end() || !it->is_object()) return std::nullopt;
  if (auto text = first_unknown<R>(*it, kept)) return UnknownKey{argument, std::move(*text)};
  return std::nullopt;
}

}  // namespace

std::optional<UnknownKey> unknown_request_key(std::string_view command, const models::Json& args) {
  if (!args.is_object()) return std::nullopt;
  using namespace models;
  if (command == "create_account") return in<CreateAccountRequest>(args, "request");
  if (command == "update_account") return in<UpdateAccountRequest>(args, "request");
  if (command == "create_transaction") return in<CreateTransactionRequest>(args, "request");
  if (command == "update_transaction") return in<UpdateTransactionRequest>(args, "request");
  if (command == "get_transactions") return in<TransactionFilter>(args, "filter");
  if (command == "create_transfer") return in<CreateTransferRequest>(args, "request");
  if (command == "create_category") return in<CreateCategoryRequest>(args, "request");
  if (command == "update_category") return in<UpdateCategoryRequest>(args, "request");
  if (command == "create_budget") return in<CreateBudgetRequest>(args, "request");
  if (command == "update_budget") return in<UpdateBudgetRequest>(args, "request");
  if (command == "create_goal") return in<CreateGoalRequest>(args, "request");
  // Edit Goal shows the goal's type and sends it back; a goal keeps the type
  // it was made with.
  if (command == "update_goal") return in<UpdateGoalRequest>(args, "request", {"goal_type"});
  if (command == "create_recurring") return in<CreateRecurringRequest>(args, "request");
  if (command == "update_recurring") return in<UpdateRecurringRequest>(args, "request");
  return std::nullopt;
}

}  // namespace vk::commands
