// The dispatcher: lookup, the grant test before the maintenance test, the
// handler's outcome as a reply, and the checkpoint after successful
// operations that do not only read.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "boundary/maintenance_sign.h"
#include "database/database_error.h"
#include "registry_support.h"

using namespace vk::boundary;
using vk::boundary::testing::Budget;
using vk::boundary::testing::person;
using vk::models::Json;

namespace {

// Counts entries into ran and refuses; the other handlers leave it alone. Nothing resets it
// between tests, so a test saves the value first and compares afterwards.
std::atomic<int> g_runs{0};

// Echoes its arguments under "args", so a test can see exactly what the dispatcher handed over.
vk::models::OrderedJson ran(HandlerContext&, Json args) {
  ++g_runs;
  return Json{{"args", args}, {"ran", true}};
}
// The count goes up before the throw, so a run that ends in a refusal is still counted.
vk::models::OrderedJson refuses(HandlerContext&, Json) {
  ++g_runs;
  throw BoundaryError::stale("account", 1, 2);
}
vk::models::OrderedJson throws_plain(HandlerContext&, Json) { throw std::runtime_error("boom"); }
vk::models::OrderedJson throws_store(HandlerContext&, Json) {
  throw vk::database::DatabaseError::not_found();
}
// An int is not a std::exception and has no what() text, so it can only be taken by a catch of
// everything and is answered as "unknown failure".
vk::models::OrderedJson throws_odd(HandlerContext&, Json) { throw 42; }

// The fields are name, area, needed access, whether it runs while closed, and handler. The last
// row has a null handler: the name is found and its grant and maintenance rules apply, but there
// is nothing to run.
const RegistryEntry kRows[] = {
    {"read_op", Area::Money, Access::Read, false, ran},
    {"write_op", Area::Money, Access::Write, false, ran},
    {"none_op", Area::Money, Access::None, false, ran},
    {"exempt_op", Area::Admin, Access::Write, true, ran},
    {"refusing_op", Area::Money, Access::Write, false, refuses},
    {"plain_failure", Area::Money, Access::Write, false, throws_plain},
    {"store_failure", Area::Money, Access::Read, false, throws_store},
    {"odd_failure", Area::Money, Access::None, false, throws_odd},
    {"unwritten_op", Area::Money, Access::Write, false, nullptr},
};

// Each test gets a new fixture, so the maintenance sign starts down. g_runs and
// dispatch_checkpoints() live outside it and are only compared as differences.
struct DispatchTest : ::testing::Test {
  Budget budget;
  Registry registry{kRows};
  // The grants are empty, so whatever this actor may do comes from the owner flag alone.
  Actor owner{"u-own", "Olga", true, {}};
  Actor local = Actor::local_owner();
  Actor reader = person("u-ana", "Ana", Grants{{Area::Money, Access::Read}});
  Actor nobody = person("u-bo", "Bo", {});
  // Write on both areas lets this actor past the grant test for write_op and exempt_op, which
  // leaves the sign as the only thing that can stop it.
  Actor admin =
      person("u-cy", "Cy", Grants{{Area::Admin, Access::Write}, {Area::Money, Access::Write}});

  Response call(const Actor& a, const std::string& command, Json args = nullptr) {
    return budget.call(registry, a, command, std::move(args));
  }
};

// Folds success and the kinds of refusal into one word, so a table of cases can compare them
// alike. error() is read only when the reply is not ok.
std::string kind_of(const Response& r) {
  return r.is_ok() ? "ok" : std::string(json_name(r.error()->kind()));
}

}  // namespace

TEST_F(DispatchTest, UnknownNameIsRefusedAsAskedForAndRunsNothing) {
  int runs = g_runs;
  // The capital and the trailing space must both survive into the reply. An owner asks, so lack of
  // access cannot be the reason for the refusal.
  auto r = call(owner, "Read_op ");
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.error()->kind(), ErrorKind::UnknownCommand);
  EXPECT_EQ(r.error()->command(), "Read_op ");
  EXPECT_EQ(r.sentence(), "\"Read_op \" can only be run on the computer hosting this budget.");
  EXPECT_EQ(g_runs, runs);
}

TEST_F(DispatchTest, TooLittleAccessIsDeniedBeforeTheSignIsRead) {
  // With the sign up, write_op fails both tests for the reader. Getting "denied" and not
  // "maintenance" shows that the grant test comes first.
  budget.shared.maintenance().close(local);
  int runs = g_runs;
  auto r = call(reader, "write_op");
  ASSERT_EQ(kind_of(r), "denied");
  EXPECT_EQ(r.error()->actor(), "Ana");
  EXPECT_EQ(r.error()->area(), Area::Money);
  EXPECT_EQ(r.error()->needed(), Access::Write);
  EXPECT_EQ(r.error()->held(), Access::Read);
  EXPECT_EQ(r.sentence(), "Ana needs write access to Money to do that, but currently has read.");

  auto none = call(nobody, "read_op");
  EXPECT_EQ(none.sentence(),
            "Bo needs read access to Money to do that, but currently has no access.");
  // Without write on admin even the exempt operation is denied.
  EXPECT_EQ(kind_of(call(reader, "exempt_op")), "denied");
  // Covers all three calls above: a denied operation never enters its handler.
  EXPECT_EQ(g_runs, runs);
}

TEST_F(DispatchTest, WhileClosedOnlyWritesAreRefusedOwnersIncludedExceptTheExemptOnes) {
  budget.shared.maintenance().close(admin);
  // unwritten_op and refusing_op answer "maintenance" here, not "internal" or "stale", so the sign
  // is tested before the handler is looked at or run. none_op passes because needing no access
  // does not count as a write.
  struct Case {
    const Actor* who;
    const char* command;
    const char* outcome;
  } cases[] = {
      {&owner, "write_op", "maintenance"},
      {&local, "write_op", "maintenance"},
      {&admin, "write_op", "maintenance"},
      {&local, "unwritten_op", "maintenance"},
      {&local, "refusing_op", "maintenance"},
      {&owner, "exempt_op", "ok"},
      {&admin, "exempt_op", "ok"},
      {&reader, "read_op", "ok"},
      {&nobody, "none_op", "ok"},
      {&local, "none_op", "ok"},
  };
  for (const auto& c : cases) {
    auto r = call(*c.who, c.command);
    EXPECT_EQ(kind_of(r), c.outcome) << c.who->display_name << " " << c.command;
    // The sentence names Cy for every refused actor, since it comes from the sign and not from the
    // caller.
    if (!r.is_ok() && r.error()->kind() == ErrorKind::Maintenance) {
      EXPECT_EQ(r.sentence(),
                "Cy has closed this budget for maintenance. You can still look at it, but "
                "changes are paused.");
    }
  }
  budget.shared.maintenance().reopen();
  EXPECT_EQ(kind_of(call(owner, "write_op")), "ok");
}

TEST_F(DispatchTest, ChecksPointOnlyAfterSuccessfulOperationsThatDoNotOnlyRead) {
  // The rule turns on needed access and success together: none_op needs no access yet gets a
  // checkpoint, read_op succeeds without one, and a failing write gets none.
  struct Case {
    const Actor* who;
    const char* command;
    bool checkpoint;
  } cases[] = {
      {&owner, "write_op", true},       {&nobody, "none_op", true},
      {&nobody, "odd_failure", false},  {&owner, "exempt_op", true},
      {&reader, "read_op", false},      {&owner, "refusing_op", false},
      {&owner, "plain_failure", false}, {&owner, "store_failure", false},
      {&owner, "unwritten_op", false},  {&reader, "write_op", false},
      {&owner, "no_such_op", false},
  };
  for (const auto& c : cases) {
    // Taken anew for each case, because the counter keeps growing through the loop.
    uint64_t before = dispatch_checkpoints();
    call(*c.who, c.command);
    EXPECT_EQ(dispatch_checkpoints() - before, c.checkpoint ? 1u : 0u) << c.command;
  }
  // Closed only after the loop, since the sign would turn its successful write_op case into a
  // refusal.
  budget.shared.maintenance().close(local);
  uint64_t before = dispatch_checkpoints();
  EXPECT_EQ(kind_of(call(owner, "write_op")), "maintenance");
  EXPECT_EQ(dispatch_checkpoints(), before);
}

TEST_F(DispatchTest, EveryHandlerFailureBecomesARefusalNeverACrash) {
  // The text of a plain exception follows a fixed opening, while a store error shows its own text
  // alone. The versions 1 and 2 are the numbers that refuses passes to stale.
  struct Case {
    const char* command;
    const char* kind;
    const char* sentence;
  } cases[] = {
      {"refusing_op", "stale",
       "This account was changed by someone else while you were editing it (you started from "
       "version 1, it is now version 2). Reopen it to see their changes."},
      {"plain_failure", "internal", "vornKettle hit an internal error: boom"},
      {"store_failure", "internal", "Record not found"},
      {"odd_failure", "internal", "vornKettle hit an internal error: unknown failure"},
      {"unwritten_op", "internal", "That operation is not available yet."},
  };
  // The owner passes the grant test and the sign is down, so each call gets as far as the handler
  // or its absence.
  for (const auto& c : cases) {
    auto r = call(owner, c.command);
    EXPECT_EQ(kind_of(r), c.kind) << c.command;
    EXPECT_EQ(r.sentence(), c.sentence) << c.command;
  }
}

TEST_F(DispatchTest, TheArgumentValueReachesTheHandlerAsItCame) {
  // Arguments left out arrive as null, not as an empty object.
  EXPECT_EQ(call(reader, "read_op").value(), Json({{"args", nullptr}, {"ran", true}}));
  Json args = {{"request", {{"id", "a1"}}}, {"expected_row_version", 3}};
  EXPECT_EQ(call(reader, "read_op", args).value(), Json({{"args", args}, {"ran", true}}));
}

TEST(DispatchProgramTable, MalformedArgumentsAreInvalidBeforeAnythingChanges) {
  Budget budget;
  Registry registry = build_registry();
  uint64_t seq = budget.seq();
  // In turn: not an object at all, an object without recordId, and a kind whose capital letter
  // makes it unknown.
  for (Json args :
       {Json("account"), Json{{"kind", "account"}}, Json{{"kind", "Account"}, {"recordId", "a"}}}) {
    auto r = budget.call(registry, Actor::local_owner(), "lease_acquire", args);
    ASSERT_FALSE(r.is_ok()) << args.dump();
    EXPECT_EQ(r.error()->kind(), ErrorKind::Invalid);
    // rfind with position 0 matches only at the start, so the detail after the colon is left open.
    EXPECT_EQ(r.sentence().rfind("Those details were not in the expected form: ", 0), 0u)
        << r.sentence();
  }
  // The refused calls neither published a notice nor left a lease behind.
  EXPECT_EQ(budget.seq(), seq);
  EXPECT_EQ(budget.shared.leases().size(), 0u);
}

TEST(DispatchProgramTable, LeasesAndNewsRunWhileClosedAndCheckpoint) {
  Budget budget;
  Registry registry = build_registry();
  Actor ana = person("u-ana", "Ana", Grants{{Area::Money, Access::Write}});
  budget.shared.maintenance().close(Actor::local_owner());
  Json lease = {{"kind", "account"}, {"recordId", "a1"}};
  // The order follows one lease on account a1 through its life: taken, renewed, listed, released.
  for (const char* op : {"lease_acquire", "lease_renew", "lease_holders", "lease_release",
                         "news_catch_up", "maintenance_status"}) {
    uint64_t before = dispatch_checkpoints();
    // lease_holders is tested first because it also begins with "lease" but takes only a kind.
    Json args = std::string(op) == "lease_holders"       ? Json{{"kind", "account"}}
                : std::string(op).rfind("lease", 0) == 0 ? lease
                                                         : Json::object();
    auto r = budget.call(registry, ana, op, args);
    EXPECT_TRUE(r.is_ok()) << op << ": " << r.sentence();
    EXPECT_EQ(dispatch_checkpoints() - before, 1u) << op;
  }
  // The lease handlers test the kind's area themselves.
  auto r =
      budget.call(registry, ana, "lease_acquire", Json{{"kind", "budget"}, {"recordId", "b1"}});
  // The row needs no access, so the dispatcher let this through. The budget kind falls under
  // Planning, where Ana holds nothing; the account kind passed on her write access to Money.
  ASSERT_FALSE(r.is_ok());
  EXPECT_EQ(r.sentence(),
            "Ana needs write access to Planning to do that, but currently has no access.");
}
