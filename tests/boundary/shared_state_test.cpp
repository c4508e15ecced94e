/*
 * Tests the maintenance sign directly on a SharedState, with no dispatcher or database between,
 * and checks what a new SharedState starts with. The fixture's clock returns its member at, so a
 * test moves time by assigning to it and can compare the time on a sign exactly.
 */
#include "boundary/shared_state.h"

#include <gtest/gtest.h>

using namespace vk::boundary;
using vk::models::Timestamp;

namespace {

// The process clock stands still at a given time while a test runs.
struct FixedTime : ::testing::Test {
  Timestamp at = *Timestamp::parse_relaxed("2024-03-05T14:07:09.250Z");
  void SetUp() override {
    Timestamp::set_clock([this] { return at; });
  }
  // The clock set above captures this fixture, so it must be replaced before the fixture is
  // destroyed.
  void TearDown() override { Timestamp::set_clock({}); }
};

}  // namespace

TEST_F(FixedTime, TheFirstCloserKeepsTheSign) {
  SharedState shared;
  Actor ana("u-ana", "Ana", false, Grants{{Area::Admin, Access::Write}});
  EXPECT_FALSE(shared.maintenance().status());

  EXPECT_TRUE(shared.maintenance().close(ana));
  Timestamp first = at;
  // Nearly an hour passes before the second close, so a sign that was overwritten would show in
  // its time as well as its name.
  at = *Timestamp::parse_relaxed("2024-03-05T15:00:00Z");
  EXPECT_FALSE(shared.maintenance().close(Actor::local_owner()));

  auto sign = shared.maintenance().status();
  ASSERT_TRUE(sign);
  EXPECT_EQ(*sign, (ClosedSign{"Ana", "u-ana", first}));
  EXPECT_EQ(vk::models::encode_sorted(*sign).dump(),
            R"({"closed_at":"2024-03-05T14:07:09.250Z","closed_by":"Ana","closed_by_id":"u-ana"})");

  EXPECT_TRUE(shared.maintenance().reopen());
  EXPECT_FALSE(shared.maintenance().status());
  EXPECT_FALSE(shared.maintenance().reopen());
  EXPECT_FALSE(shared.maintenance().status());
}

TEST_F(FixedTime, TheLocalOwnerClosesAsThisComputer) {
  SharedState shared;
  shared.maintenance().close(Actor::local_owner());
  EXPECT_EQ(*shared.maintenance().status(), (ClosedSign{"This computer", "local", at}));
}

TEST(SharedState, EachStartBeginsAfresh) {
  SharedState first;
  first.maintenance().close(Actor::local_owner());
  first.news().publish(Notice::people_changed());
  first.leases().acquire({"a1", LeaseKind::Account}, Actor::local_owner(), first.leases().now());

  SharedState next;
  EXPECT_FALSE(next.maintenance().status());
  EXPECT_EQ(next.news().current_mark().seq, 0u);
  // Sequence numbers start again from 0, so only the run id tells a mark of one start from a mark
  // of another.
  EXPECT_NE(next.news().run_id(), first.news().run_id());
  EXPECT_EQ(next.leases().size(), 0u);
}
