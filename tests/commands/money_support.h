// The fixture of the money and structure command tests: an opened budget in
// a temporary data folder, driven through the program's dispatcher, with
// short ways to make accounts and transactions and to look at the store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_support.h"
#include "database/database.h"

namespace vk::commands::testing {

class Budget {
 public:
  Budget() : app_(dir_.path()) { app_.ok("init_app"); }
  explicit Budget(CommandTable table) : app_(dir_.path(), std::move(table)) { app_.ok("init_app"); }

  App& app() { return app_; }
  OrderedJson ok(std::string_view name, Json args = Json::object()) {
    return app_.ok(name, std::move(args));
  }
  OrderedJson err(std::string_view name, Json args = Json::object()) {
    return app_.err(name, std::move(args));
  }

  std::string account(const std::string& name, const std::string& starting_balance = "0") {
    return ok("create_account", {{"request",
                                  {{"name", name},
                                   {"account_type", "checking"},
                                   {"starting_balance", starting_balance}}}})["id"]
        .get<std::string>();
  }

  // A transaction with the given type, amount, date and description; `extra`
  // adds or replaces members of the request.
  std::string transaction(const std::string& account_id, const std::string& type,
                          const std::string& amount, const std::string& date,
                          const std::string& description, const Json& extra = Json::object()) {
    Json request = {{"account_id", account_id},
                    {"transaction_type", type},
                    {"amount", amount},
                    {"date", date},
                    {"description", description}};
    request.update(extra);
    return ok("create_transaction", {{"request", request}})["id"].get<std::string>();
  }

  // Splits the transaction into parts of these amounts (their descriptions
  // the parent's); the parts' ids in order.
  std::vector<std::string> split(const std::string& parent,
                                 const std::vector<std::string>& amounts) {
    Json parts = Json::array();
    for (const auto& amount : amounts) parts.push_back({{"amount", amount}});
    std::vector<std::string> ids;
    for (const auto& part : ok("split_transaction", {{"id", parent}, {"parts", parts}}))
      ids.push_back(part["id"].get<std::string>());
    return ids;
  }

  std::string balance(const std::string& account_id) {
    return ok("get_account", {{"id", account_id}})["balance"].get<std::string>();
  }

  OrderedJson get_transaction(const std::string& id) { return ok("get_transaction", {{"id", id}}); }

  void exec(const std::string& sql) {
    app_.state().database()->with_connection(
        [&](database::Connection& c) { c.execute_batch(sql); });
  }
  int64_t scalar(const std::string& sql) {
    return app_.state().database()->with_connection([&](database::Connection& c) {
      database::Statement st = c.prepare(sql);
      st.step();
      return st.column_int64(0);
    });
  }
  template <class F>
  auto with_connection(F&& work) {
    return app_.state().database()->with_connection(std::forward<F>(work));
  }

 private:
  TempDir dir_;
  App app_;
};

}  // namespace vk::commands::testing
