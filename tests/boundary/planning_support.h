// What the planning, recurring and report handler tests share: a budget with
// one account, readers of a reply, of the stamp columns of a stored row and
// of the notices, and a fixed clock.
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

// The value of an ok reply; a failed expectation naming the refusal otherwise.
inline Json ok(const Response& r) {
  EXPECT_TRUE(r.is_ok()) << r.sentence();
  return r.value();
}

// The refusal of an err reply.
inline BoundaryError refusal(const Response& r) {
  if (r.is_ok()) {
    ADD_FAILURE() << "expected a refusal, got " << r.value().dump();
    return BoundaryError::internal("(no refusal)");
  }
  return *r.error();
}

// row_version, created_by and updated_by of a stored row ("NULL" for null);
// version 0 when there is no such row.
struct Stamps {
  int64_t version = 0;
  std::string created_by, updated_by;
  bool operator==(const Stamps&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Stamps& s) {
  return os << "v" << s.version << " " << s.created_by << "/" << s.updated_by;
}

inline Stamps stamps_of(database::Database& db, const std::string& table, const std::string& id) {
  return db.with_connection([&](Connection& c) {
    auto st = c.prepare("SELECT row_version, created_by, updated_by FROM " + table +
                        " WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return Stamps{};
    auto text = [&](int i) { return st.column_is_null(i) ? std::string("NULL") : st.column_text(i); };
    return Stamps{st.column_int64(0), text(1), text(2)};
  });
}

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
