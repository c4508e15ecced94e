// What the planning, recurring and report handler tests share besides
// registry_support.h: a budget with one account, row counts, readers of the
// notices, and a fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boundary/notice.h"
#include "database/repository/accounts_store.h"
#include "models/account.h"
#include "models/timestamp.h"
#include "registry_support.h"

namespace vk::boundary::testing::plan {

using database::Connection;
using models::Json;

inline int64_t count_rows(database::Database& db, const std::string& table) {
  return db.with_connection([&](Connection& c) {
    auto st = c.prepare("SELECT COUNT(*) FROM " + table);
    st.step();
    return st.column_int64(0);
  });
}

inline std::string add_account(database::Database& db, const std::string& name = "Checking") {
  auto account = models::Account::create(name, models::AccountType::Checking);
  db.with_connection([&](Connection& c) { database::repository::create_account(c, account); });
  return account.id;
}

inline std::string changed(const std::string& kind, const std::string& id,
                           Area area = Area::Planning) {
  return Notice::record_changed(area, kind, id).to_json().dump();
}

inline std::string freed(const std::string& kind, const std::string& id) {
  return Notice::record_freed(Area::Planning, kind, id).to_json().dump();
}

// The clock at noon UTC of `day` ("2024-06-15") while in scope.
class FixedDay {
 public:
  explicit FixedDay(const std::string& day) {
    auto t = *models::Timestamp::parse_stored(day + "T12:00:00.000+00:00");
    models::Timestamp::set_clock([t] { return t; });
  }
  ~FixedDay() { models::Timestamp::set_clock({}); }
  FixedDay(const FixedDay&) = delete;
  FixedDay& operator=(const FixedDay&) = delete;
};

}  // namespace vk::boundary::testing::plan
