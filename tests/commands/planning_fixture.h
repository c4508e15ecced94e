// A small open budget for the planning, report and recurring command tests:
// an App on a temporary data folder with the database open, the clock fixed,
// and helpers that put accounts, categories and transactions straight into
// the store.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "commands_support.h"
#include "database/repository/accounts_store.h"
#include "database/repository/categories_store.h"
#include "database/repository/transactions_store.h"
#include "models/account.h"
#include "models/category.h"
#include "models/decimal.h"
#include "models/timestamp.h"
#include "models/transaction.h"

namespace vk::commands::testing {

// The parse result is dereferenced unchecked, so the text must be a valid decimal. The date helper
// below has the same precondition.
inline models::Decimal money(const char* text) { return *models::Decimal::parse(text); }
inline models::Date day(const char* text) { return *models::Date::parse(text); }

// Fixes the process clock for the guard's lifetime.
class FixedClock {
 public:
  explicit FixedClock(const char* rfc3339) { set(rfc3339); }
  // This installs an empty clock, not the one that was there before, so guards must not overlap:
  // the first to end would take the fixed time away from the other.
  ~FixedClock() { models::Timestamp::set_clock({}); }
  void set(const char* rfc3339) {
    const models::Timestamp t = *models::Timestamp::parse_relaxed(rfc3339);
    // The time is captured by value because the stored function outlives this call.
    models::Timestamp::set_clock([t] { return t; });
  }
};

class OpenBudget {
 public:
  // init_app runs last, once all members exist; the helpers below need the database it opens.
  explicit OpenBudget(const char* now = "2025-03-14T12:00:00Z") : clock(now), app(dir.path()) {
    app.ok("init_app");
  }

  // Goes straight to the connection, so records stored this way skip the checks that the commands
  // make.
  template <class F>
  auto with_db(F&& f) {
    return app.state().database()->with_connection(std::forward<F>(f));
  }

  std::string add_account(const char* name, const char* starting = "0", bool active = true) {
    models::Account a = models::Account::create(name, models::AccountType::Checking);
    a.starting_balance = money(starting);
    a.is_active = active;
    with_db([&](database::Connection& c) { database::repository::create_account(c, a); });
    return a.id;
  }

  std::string add_category(const char* name, const char* color = "#112233") {
    models::Category k = models::Category::create(name, models::CategoryType::Expense, color);
    with_db([&](database::Connection& c) { database::repository::create_category(c, k); });
    return k.id;
  }

  models::Transaction add_tx(const std::string& account, models::TransactionType type,
                             const char* amount, const char* date, const char* description,
                             std::optional<std::string> category = std::nullopt) {
    models::Transaction t =
        models::Transaction::create(account, type, money(amount), day(date), description);
    t.category_id = std::move(category);
    with_db([&](database::Connection& c) { database::repository::create_transaction(c, t); });
    return t;
  }
  // Stores a record built by the caller, for fields the other overload does not take, such as
  // is_split or parent_transaction_id.
  void add_tx(const models::Transaction& t) {
    with_db([&](database::Connection& c) { database::repository::create_transaction(c, t); });
  }

  // The order of these three matters. The clock is fixed before the app starts, and the app needs
  // the folder's path. On destruction the app goes first, while its folder still exists, and the
  // real clock returns last.
  FixedClock clock;
  TempDir dir;
  App app;
};

}  // namespace vk::commands::testing
