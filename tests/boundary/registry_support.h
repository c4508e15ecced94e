// A budget in a temporary folder with the boundary's shared state, the
// actors the registry and bookkeeping tests run operations as, readers of a
// reply and of the stamp columns of a stored row, and the handler tests'
// fixtures over them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>

#include "boundary/actor.h"
#include "boundary/dispatch.h"
#include "boundary/registry.h"
#include "boundary/shared_state.h"
#include "database/database.h"
#include "support/temp_dir.h"

namespace vk::boundary::testing {

using TempFolder = vk::testing::TempDir;

inline Actor person(std::string id, std::string name, Grants grants) {
  return Actor(std::move(id), std::move(name), false, std::move(grants));
}

struct Budget {
  TempFolder folder;
  database::Database db{folder.path() / "vornkettle.db"};
  SharedState shared;

  Response call(const Registry& registry, const Actor& actor, const std::string& command,
                models::Json args = nullptr,
                models::WrittenForms forms = models::WrittenForms::Plain) {
    HandlerContext ctx{db, actor, shared, forms};
    return dispatch(registry, ctx, Request{command, std::move(args)});
  }

  // The notices published after seq, as compact JSON texts, as the local
  // owner sees them.
  std::vector<std::string> notices_after(uint64_t seq) const {
    std::vector<std::string> out;
    for (const auto& n :
         shared.news().catch_up({shared.news().run_id(), seq}, Actor::local_owner()).notices)
      out.push_back(n.to_json().dump());
    return out;
  }
  uint64_t seq() const { return shared.news().current_mark().seq; }
};

// The value of an ok reply; a failed expectation naming the refusal otherwise.
inline models::Json ok(const Response& r) {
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
  return db.with_connection([&](database::Connection& c) {
    auto st =
        c.prepare("SELECT row_version, created_by, updated_by FROM " + table + " WHERE id = ?1");
    st.bind(1, id);
    if (!st.step()) return Stamps{};
    auto text = [&](int i) {
      return st.column_is_null(i) ? std::string("NULL") : st.column_text(i);
    };
    return Stamps{st.column_int64(0), text(1), text(2)};
  });
}

// The fixture of the handler tests: a fresh budget, the whole registry and
// the local owner, and one call through the registry.
struct Operations : ::testing::Test {
  Budget budget;
  Registry registry = build_registry();
  Actor local = Actor::local_owner();

  Response call(const Actor& a, const std::string& op, models::Json args = nullptr) {
    return budget.call(registry, a, op, std::move(args));
  }
};

// The same, with a call's value (the test fails on a refusal), its refusal
// (it fails on a value), and the stamps of a stored row.
struct CheckedOperations : Operations {
  models::Json ok(const Actor& a, const std::string& op, models::Json args = nullptr) {
    SCOPED_TRACE(op);
    return testing::ok(call(a, op, std::move(args)));
  }
  BoundaryError refused(const Actor& a, const std::string& op, models::Json args = nullptr) {
    SCOPED_TRACE(op);
    return testing::refusal(call(a, op, std::move(args)));
  }
  Stamps stored(const std::string& table, const std::string& id) {
    return stamps_of(budget.db, table, id);
  }
};

}  // namespace vk::boundary::testing
