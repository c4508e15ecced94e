// Closing, reopening and asking about maintenance through the dispatcher.
#include <gtest/gtest.h>

#include "registry_support.h"

using namespace vk::boundary;
using vk::boundary::testing::Budget;
using vk::boundary::testing::person;
using vk::models::Json;

namespace {

// Cy and Di can both close and reopen, which lets the tests tell the first closer from a later
// one. Vi can only read Admin, one step short of what closing needs.
struct MaintenanceOps : ::testing::Test {
  Budget budget;
  Registry registry = build_registry();
  Actor cy = person("u-cy", "Cy", Grants{{Area::Admin, Access::Write}});
  Actor di = person("u-di", "Di", Grants{{Area::Admin, Access::Write}});
  Actor viewer = person("u-vi", "Vi", Grants{{Area::Admin, Access::Read}});
  Actor nobody = person("u-no", "No", {});

  Response call(const Actor& a, const char* op) {
    return budget.call(registry, a, op, Json::object());
  }
};

}  // namespace

TEST_F(MaintenanceOps, TheFirstCloserWinsAndIsAnnouncedOnce) {
  // Marks the news position before the calls, so notices_after returns only what they publish.
  uint64_t seq = budget.seq();
  auto first = call(cy, "maintenance_close");
  // Closing a closed budget is not refused; Di is answered with the sign that Cy put up.
  auto second = call(di, "maintenance_close");
  ASSERT_TRUE(first.is_ok());
  ASSERT_TRUE(second.is_ok());
  EXPECT_EQ(first.value(), second.value());
  EXPECT_EQ(first.value()["closed_by"], "Cy");
  EXPECT_EQ(first.value()["closed_by_id"], "u-cy");
  EXPECT_TRUE(first.value()["closed_at"].is_string());
  // Two successful closes give one notice, because the second changed nothing.
  EXPECT_EQ(budget.notices_after(seq),
            std::vector<std::string>{R"({"closed_by":"Cy","kind":"maintenance_on"})"});

  // The status carries the same sign, keys in byte order.
  auto status = call(nobody, "maintenance_status");
  ASSERT_TRUE(status.is_ok());
  EXPECT_EQ(status.value(), first.value());
  EXPECT_EQ(status.to_text().find(R"({"status":"ok","value":{"closed_at":)"), 0u)
      << status.to_text();
}

TEST_F(MaintenanceOps, ReopeningAnswersClosedFalseAndAnnouncesOnlyARealReopen) {
  uint64_t seq = budget.seq();
  EXPECT_EQ(call(di, "maintenance_reopen").value(), Json({{"closed", false}}));
  EXPECT_TRUE(budget.notices_after(seq).empty());

  call(cy, "maintenance_close");
  // Marked again after the close, so that its maintenance_on notice is not counted with the
  // reopening.
  seq = budget.seq();
  EXPECT_EQ(call(di, "maintenance_reopen").value(), Json({{"closed", false}}));  // not the closer
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{R"({"kind":"maintenance_off"})"});
  // An open budget is an ok reply with a null value, not a refusal.
  EXPECT_EQ(call(nobody, "maintenance_status").value(), nullptr);
  EXPECT_FALSE(budget.shared.maintenance().status().has_value());
}

TEST_F(MaintenanceOps, ClosingAndReopeningNeedWriteOnAdminAskingNeedsNothing) {
  for (const Actor* a : {&viewer, &nobody}) {
    for (const char* op : {"maintenance_close", "maintenance_reopen"}) {
      auto r = call(*a, op);
      ASSERT_FALSE(r.is_ok());
      EXPECT_EQ(r.error()->kind(), ErrorKind::Denied);
      EXPECT_EQ(r.error()->area(), Area::Admin);
      EXPECT_EQ(r.error()->needed(), Access::Write);
    }
    EXPECT_TRUE(call(*a, "maintenance_status").is_ok());
  }
  // None of the denied closes put up a sign.
  EXPECT_FALSE(budget.shared.maintenance().status().has_value());
}

TEST_F(MaintenanceOps, TheLocalOwnerIsPausedByItsOwnSignButCanReopen) {
  Actor local = Actor::local_owner();
  auto sign = call(local, "maintenance_close");
  EXPECT_EQ(sign.value()["closed_by"], "This computer");
  EXPECT_EQ(sign.value()["closed_by_id"], "local");
  // create_account needs write and is not exempt, so even the actor who closed the budget is
  // stopped.
  auto write = budget.call(registry, local, "create_account", Json::object());
  ASSERT_FALSE(write.is_ok());
  EXPECT_EQ(write.error()->kind(), ErrorKind::Maintenance);
  EXPECT_EQ(write.error()->closed_by(), "This computer");
  // Both calls run under the sign because their rows are exempt. Without that, the sign would
  // block the very operation that takes it down.
  EXPECT_TRUE(call(local, "maintenance_close").is_ok());
  EXPECT_TRUE(call(local, "maintenance_reopen").is_ok());
  auto after = budget.call(registry, local, "create_account", Json::object());
  // The empty details may still be refused for another reason, so only the kind is tested.
  // value_or supplies an unrelated error when the call succeeded, which gives kind() something to
  // read.
  EXPECT_NE(after.error().value_or(BoundaryError::invalid("")).kind(), ErrorKind::Maintenance);
}
