/*
 * Drives the acquire, renew, release and holders operations, and in some tests the lease table
 * itself, against a SharedState whose clock the tests move by hand. Calls to the operations go
 * through run, which gives back either the JSON reply or the BoundaryError, and reply and refusal
 * unpack the one the test expects. Notices are checked by taking the news mark before an action
 * and reading what was published after it. Expiry here depends on the additions to now, so the
 * place of a step relative to them decides which leases are still alive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "boundary/lease_operations.h"
#include "boundary/shared_state.h"

using namespace vk::boundary;
using namespace std::chrono_literals;
using vk::models::Json;

namespace {

// Shared state whose leases read a clock the test moves by hand.
struct LeaseFixture : ::testing::Test {
  // Must stay declared before shared: members are initialised in declaration order, and the clock
  // handed to SharedState reads this one.
  SteadyTime now{};
  // The lambda captures this rather than a copy of the time, so a later addition to now is seen at
  // the next reading. GoogleTest builds a new fixture for each test, so no lease carries over.
  SharedState shared{[this] { return now; }};
  // Ana and Bo both hold write access to the three areas used here, so a refusal between them
  // comes from a lease and not from missing access.
  Actor ana{"u-ana", "Ana", false,
            Grants{{Area::Money, Access::Write},
                   {Area::Planning, Access::Write},
                   {Area::Structure, Access::Write}}};
  Actor bo{"u-bo", "Bo", false,
           Grants{{Area::Money, Access::Write},
                  {Area::Planning, Access::Write},
                  {Area::Structure, Access::Write}}};

  static Json args(const char* kind, const std::string& id) {
    return Json{{"kind", kind}, {"recordId", id}};
  }
  // Runs one operation body, giving the refusal instead of a reply.
  template <class Op>
  std::variant<Json, BoundaryError> run(Op op, const Actor& who, const Json& a) {
    // Only BoundaryError becomes a value. Another exception type would escape and fail the test.
    try {
      return op(shared, who, a);
    } catch (const BoundaryError& e) {
      return e;
    }
  }
  // The notices published since the mark, as JSON text.
  std::vector<std::string> notices_since(uint64_t seq) {
    std::vector<std::string> out;
    // The mark pairs the current run id with the caller's seq, and reading as the local owner lets
    // notices from money, planning and structure through.
    for (const auto& n :
         shared.news().catch_up({shared.news().run_id(), seq}, Actor::local_owner()).notices)
      out.push_back(n.to_json().dump());
    return out;
  }
};

// Returns a reference into the variant, so when the variant is a temporary the caller must copy
// it, as "auto busy = refusal(...)" does. If the operation succeeded, std::get throws and the test
// fails.
const BoundaryError& refusal(const std::variant<Json, BoundaryError>& r) {
  return std::get<BoundaryError>(r);
}
Json reply(const std::variant<Json, BoundaryError>& r) { return std::get<Json>(r); }

}  // namespace

TEST_F(LeaseFixture, BusyUntilSixtySecondsAfterTheLastTake) {
  EXPECT_EQ(reply(run(leases::acquire, ana, args("account", "a1"))), Json({{"held", true}}));
  // One millisecond short of the 60 s term, so the lease still holds.
  now += 59999ms;
  auto busy = refusal(run(leases::acquire, bo, args("account", "a1")));
  EXPECT_EQ(busy.kind(), ErrorKind::Busy);
  EXPECT_EQ(busy.sentence(), "Ana is editing this account right now.");
  now += 1ms;  // 60 s: expired
  uint64_t seq = shared.news().current_mark().seq;
  EXPECT_EQ(reply(run(leases::acquire, bo, args("account", "a1"))), Json({{"held", true}}));
  // Taking over a lapsed lease publishes the new holder alone; no record_freed for Ana's old lease
  // comes with it.
  EXPECT_EQ(
      notices_since(seq),
      std::vector<std::string>{
          R"({"area":"money","holder":"Bo","kind":"record_busy","record_id":"a1","record_kind":"account"})"});
  EXPECT_EQ(refusal(run(leases::acquire, ana, args("account", "a1"))).holder(), "Bo");
}

TEST_F(LeaseFixture, RenewalExtendsTheTerm) {
  run(leases::acquire, ana, args("goal", "g1"));
  now += 40s;
  // The renewal at 40 s starts a new 60 s term, which ends at 100 s instead of 60 s.
  EXPECT_EQ(reply(run(leases::renew, ana, args("goal", "g1"))), Json({{"held", true}}));
  now += 59s;  // 99 s after the take, 59 s after the renewal
  EXPECT_EQ(refusal(run(leases::acquire, bo, args("goal", "g1"))).holder(), "Ana");
  now += 1s;
  EXPECT_TRUE(std::holds_alternative<Json>(run(leases::acquire, bo, args("goal", "g1"))));
}

TEST_F(LeaseFixture, TakingAgainPublishesEachTime) {
  uint64_t seq = shared.news().current_mark().seq;
  run(leases::acquire, ana, args("budget", "b1"));
  run(leases::acquire, ana, args("budget", "b1"));
  // The second take by the same holder is neither refused nor silent.
  EXPECT_EQ(notices_since(seq).size(), 2u);
}

TEST_F(LeaseFixture, RenewingAFreeRecordTakesItSilently) {
  uint64_t seq = shared.news().current_mark().seq;
  EXPECT_EQ(reply(run(leases::renew, ana, args("category", "c1"))), Json({{"held", true}}));
  EXPECT_TRUE(notices_since(seq).empty());
  // Bo's refusal shows that the silent renewal really stored a lease.
  EXPECT_EQ(refusal(run(leases::acquire, bo, args("category", "c1"))).holder(), "Ana");
}

TEST_F(LeaseFixture, RenewingAfterAnotherTookTheExpiredLeaseIsBusy) {
  run(leases::acquire, ana, args("account", "a1"));
  now += 61s;
  run(leases::acquire, bo, args("account", "a1"));
  // Renewing takes a free record but not one somebody else now holds, even for its former holder.
  auto busy = refusal(run(leases::renew, ana, args("account", "a1")));
  EXPECT_EQ(busy.kind(), ErrorKind::Busy);
  EXPECT_EQ(busy.holder(), "Bo");
}

TEST_F(LeaseFixture, OnlyTheHolderReleases) {
  run(leases::acquire, ana, args("account", "a1"));
  uint64_t seq = shared.news().current_mark().seq;
  // The reply to a non-holder is the same as for a real release, so the missing notice and Bo's
  // refused take are what show that Ana's lease survived.
  EXPECT_EQ(reply(run(leases::release, bo, args("account", "a1"))), Json({{"held", false}}));
  EXPECT_TRUE(notices_since(seq).empty());
  EXPECT_EQ(refusal(run(leases::acquire, bo, args("account", "a1"))).holder(), "Ana");

  now += 90s;  // Ana's own expired lease is still hers to release
  EXPECT_EQ(reply(run(leases::release, ana, args("account", "a1"))), Json({{"held", false}}));
  EXPECT_EQ(
      notices_since(seq),
      std::vector<std::string>{
          R"({"area":"money","kind":"record_freed","record_id":"a1","record_kind":"account"})"});
  EXPECT_EQ(shared.leases().size(), 0u);
}

TEST_F(LeaseFixture, HoldersListsLiveLeasesOfTheKind) {
  run(leases::acquire, ana, args("goal", "g1"));
  run(leases::acquire, bo, args("goal", "g2"));
  run(leases::acquire, bo, args("budget", "b1"));
  // The goals are taken at 0 s (g1, g2), 30 s (g3) and 60 s (g4). When the list is read at 60 s,
  // g3 has 30 s left and g4 its whole term.
  now += 30s;
  run(leases::acquire, bo, args("goal", "g3"));
  now += 30s;  // g1 and g2 have expired
  run(leases::acquire, ana, args("goal", "g4"));

  auto list = reply(run(leases::holders, ana, Json{{"kind", "goal"}}));
  std::vector<std::string> entries;
  for (const auto& h : list) entries.push_back(h.dump());
  // Sorted so that the test does not depend on the order in which the table lists its leases.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{R"({"holder":"Ana","recordId":"g4"})",
                                               R"({"holder":"Bo","recordId":"g3"})"}));
}

TEST_F(LeaseFixture, AccessToTheKindsArea) {
  Actor reader("u-cy", "Cy", false, Grants{{Area::Planning, Access::Read}});
  EXPECT_TRUE(reply(run(leases::holders, reader, Json{{"kind", "budget"}})).is_array());

  auto take = refusal(run(leases::acquire, reader, args("budget", "b1")));
  EXPECT_EQ(take.sentence(),
            "Cy needs write access to Planning to do that, but currently has read.");
  // Nobody holds g1, yet the answer is Denied and not held false: access is settled before the
  // lease is looked at.
  auto release = refusal(run(leases::release, reader, args("goal", "g1")));
  EXPECT_EQ(release.kind(), ErrorKind::Denied);
  auto list = refusal(run(leases::holders, reader, Json{{"kind", "account"}}));
  EXPECT_EQ(list.sentence(),
            "Cy needs read access to Money to do that, but currently has no access.");
  auto renew = refusal(run(leases::renew, reader, args("category", "c1")));
  EXPECT_EQ(renew.area(), Area::Structure);
  EXPECT_EQ(renew.needed(), Access::Write);
  EXPECT_EQ(renew.held(), Access::None);
  EXPECT_EQ(shared.leases().size(), 0u);
}

TEST_F(LeaseFixture, MalformedArgumentsAreInvalid) {
  const std::string prefix = "Those details were not in the expected form: ";
  struct Case {
    Json args;
    std::string message;
  } cases[] = {
      {Json{{"recordId", "a1"}}, prefix + "missing field `kind`"},
      {Json{{"kind", "account"}}, prefix + "missing field `recordId`"},
      {args("Account", "a1"),
       prefix +
           "unknown variant `Account`, expected one of `account`, `budget`, `category`, `goal`"},
      {Json{{"kind", "goal"}, {"recordId", 5}},
       prefix + "invalid type: integer `5`, expected a string"},
      {Json("goal"), prefix + "invalid type: string \"goal\", expected struct LeaseArgs"},
      {args("goal", std::string(201, 'x')),
       "That record id is too long to hold for editing: at most 200 characters are allowed."},
  };
  // The three operations must refuse the same bad arguments with the same words. Ana has access to
  // the areas of all four kinds, so Denied cannot hide the Invalid refusal.
  for (auto op : {leases::acquire, leases::renew, leases::release})
    for (const auto& c : cases) {
      auto r = refusal(run(op, ana, c.args));
      EXPECT_EQ(r.kind(), ErrorKind::Invalid) << c.args;
      EXPECT_EQ(r.message(), c.message) << c.args;
    }
  EXPECT_EQ(shared.leases().size(), 0u);
}

TEST_F(LeaseFixture, AnyRecordIdUpToTwoHundredCharacters) {
  std::string two_hundred_chars;
  for (int i = 0; i < 200; ++i) two_hundred_chars += "\xC3\xA9";  // é: two bytes each
  EXPECT_TRUE(
      std::holds_alternative<Json>(run(leases::acquire, ana, args("goal", two_hundred_chars))));
  // The limit counts characters, not bytes: 200 two-byte characters make 400 bytes and pass, while
  // one more letter makes 201 characters and is refused.
  EXPECT_EQ(refusal(run(leases::acquire, ana, args("goal", two_hundred_chars + "e"))).kind(),
            ErrorKind::Invalid);
  // The store is not consulted: no record of that id exists anywhere.
  EXPECT_TRUE(
      std::holds_alternative<Json>(run(leases::acquire, ana, args("account", "no-such-id"))));
  // The table itself holds to the limit too.
  EXPECT_THROW(shared.leases().acquire({std::string(201, 'x'), LeaseKind::Goal}, ana, now),
               BoundaryError);
}

TEST_F(LeaseFixture, OnePersonOnTwoComputersIsOneHolder) {
  Actor ana_elsewhere{"u-ana", "Ana (laptop)", false, ana.grants};
  run(leases::acquire, ana, args("account", "a1"));
  // A holder is known by id and owner flag, not by display name. The second take also replaces the
  // stored name, which the last refusal below shows.
  EXPECT_TRUE(
      std::holds_alternative<Json>(run(leases::acquire, ana_elsewhere, args("account", "a1"))));
  // Same id with another owner flag is someone else.
  Actor owner_with_that_id{"u-ana", "Ana", true, {}};
  EXPECT_EQ(refusal(run(leases::acquire, owner_with_that_id, args("account", "a1"))).holder(),
            "Ana (laptop)");
}

TEST_F(LeaseFixture, BulkReleases) {
  Leases& table = shared.leases();
  // Shares Ana's id but has the owner flag set, so the table treats it as a separate holder.
  Actor ana_as_owner{"u-ana", "Ana", true, {}};
  table.acquire({"a1", LeaseKind::Account}, ana, now);
  table.acquire({"a2", LeaseKind::Account}, ana, now);
  table.acquire({"g1", LeaseKind::Goal}, ana, now);
  table.acquire({"a3", LeaseKind::Account}, bo, now);
  table.acquire({"b1", LeaseKind::Budget}, ana_as_owner, now);
  now += 2min;  // expired leases are released as well

  auto sorted_ids = [](std::vector<LeaseKey> keys) {
    std::vector<std::string> ids;
    for (const auto& k : keys) ids.push_back(k.record_id);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  using V = std::vector<std::string>;
  // Leaves g1, which is another kind, and a3, which is Bo's. After Bo's release, g1 and b1 remain
  // for release_user, which matches on the id alone.
  EXPECT_EQ(sorted_ids(table.release_all_of_kind(LeaseKind::Account, ana)), (V{"a1", "a2"}));
  EXPECT_EQ(sorted_ids(table.release_everything_for(bo)), (V{"a3"}));
  EXPECT_EQ(sorted_ids(table.release_user("u-ana")), (V{"b1", "g1"}));  // any owner flag
  EXPECT_EQ(table.size(), 0u);

  uint64_t seq = shared.news().current_mark().seq;
  // Publishes the keys it is given, in their order, without asking the table: c1 was not leased in
  // this test.
  leases::announce_freed(shared.news(), {{"g1", LeaseKind::Goal}, {"c1", LeaseKind::Category}});
  EXPECT_EQ(
      notices_since(seq),
      (V{R"({"area":"planning","kind":"record_freed","record_id":"g1","record_kind":"goal"})",
         R"({"area":"structure","kind":"record_freed","record_id":"c1","record_kind":"category"})"}));
}

TEST_F(LeaseFixture, ExpiredLeasesDoNotPileUp) {
  // A stream of takes on ever new ids, each outliving the previous one's
  // term, leaves only a bounded table behind.
  for (int i = 0; i < 5000; ++i) {
    shared.leases().acquire({"r" + std::to_string(i), LeaseKind::Account}, ana, now);
    // Longer than the 60 s term, so the previous lease has lapsed by the next take and at most one
    // is alive at a time.
    now += 61s;
  }
  EXPECT_LE(shared.leases().size(), 64u);
  // Live leases are never swept.
  for (int i = 0; i < 300; ++i)
    shared.leases().acquire({"live" + std::to_string(i), LeaseKind::Goal}, bo, now);
  // The 300 takes happen at one instant, so a sweep that dropped a live lease would show as a
  // smaller count.
  EXPECT_EQ(shared.leases().held_of_kind(LeaseKind::Goal, now).size(), 300u);
  EXPECT_LE(shared.leases().size(), 600u);
}
