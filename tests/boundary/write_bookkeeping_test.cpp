// Write bookkeeping on rows the tests write themselves: the version guard,
// the stamp and the version it costs, the writer's leases, the notices, and
// that a write which fails anywhere leaves nothing behind.
#include "boundary/write_bookkeeping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "database/database_error.h"
#include "registry_support.h"

using namespace vk::boundary;
using vk::boundary::testing::Budget;
using vk::boundary::testing::person;
using vk::database::Connection;
using vk::models::Json;

namespace {

// The usual target of these tests. Its last member is empty, so sentences use the record name, as
// in "That account has been deleted." The lease kind makes a write end the writer's account
// leases.
const WriteTarget kAccount{"account", RecordTable::Accounts, Area::Money, LeaseKind::Account, {}};

// The columns of an account that the bookkeeping can affect. A default Row, at version 0 with
// empty texts, stands for an account that is not in the table.
struct Row {
  int64_t version = 0;
  std::string name, created_by, updated_by;
  bool operator==(const Row&) const = default;
};

// Spells out NULL, so a column that was not stamped shows up in a comparison instead of looking
// like an empty text.
std::string text_or_null(const vk::database::Statement& st, int i) {
  return st.column_is_null(i) ? "NULL" : st.column_text(i);
}

Row read_row(Connection& c, const std::string& id) {
  auto st =
      c.prepare("SELECT row_version, name, created_by, updated_by FROM accounts WHERE id = ?1");
  st.bind(1, id);
  // A missing row is no error here. Tests compare the result with Row{} to show that a write was
  // undone.
  if (!st.step()) return {};
  return {st.column_int64(0), st.column_text(1), text_or_null(st, 2), text_or_null(st, 3)};
}

// Leaves the version and both author columns unset, so whatever a test finds in created_by and
// updated_by was put there by the bookkeeping.
void insert_account(Connection& c, const std::string& id) {
  auto st = c.prepare(
      "INSERT INTO accounts (id, name, account_type, created_at, updated_at) "
      "VALUES (?1, 'Cash', 'cash', 'then', 'then')");
  st.bind(1, id);
  st.run();
}

// In SQL, an update that matches no row succeeds. This helper would therefore not complain about a
// missing account, and the refusal for a deleted record has to come from the version guard.
void rename_account(Connection& c, const std::string& id, const std::string& name) {
  auto st = c.prepare("UPDATE accounts SET name = ?1 WHERE id = ?2");
  st.bind(1, name).bind(2, id);
  st.run();
}

// Calls the bookkeeping functions directly, without dispatch, and supplies small callbacks that do
// the writing and the reading back.
struct Bookkeeping : ::testing::Test {
  Budget budget;
  Actor local = Actor::local_owner();
  Actor ana =
      person("u-ana", "Ana", Grants{{Area::Money, Access::Write}, {Area::Planning, Access::Write}});
  Actor bo = person("u-bo", "Bo", Grants{{Area::Money, Access::Write}});

  HandlerContext ctx(const Actor& a) { return HandlerContext{budget.db, a, budget.shared}; }

  // The first callback does the insert and returns the new id. The second reads the row for the
  // reply and is run after the stamp, so the result already has the stamped version and names.
  Row create(const Actor& a, const std::string& id) {
    auto c = ctx(a);
    return create_record(
        c, kAccount,
        [&](Connection& conn) {
          insert_account(conn, id);
          return id;
        },
        [](Connection& conn, const std::string& written) { return read_row(conn, written); });
  }

  // Renames through update_record; the refusal instead of the row when refused.
  std::variant<Row, BoundaryError> update(const Actor& a, const std::string& id, const Json& args,
                                          const std::string& name = "Renamed",
                                          const WriteTarget& target = kAccount) {
    auto c = ctx(a);
    // Catches refusals alone. A failure of another type passes through and fails the test instead
    // of being taken for a refusal.
    try {
      return update_record(
          c, target, id, args, [&](Connection& conn) { rename_account(conn, id, name); },
          [](Connection& conn, const std::string& written) { return read_row(conn, written); });
    } catch (const BoundaryError& e) {
      return e;
    }
  }

  Row stored(const std::string& id) {
    return budget.db.with_connection([&](Connection& c) { return read_row(c, id); });
  }
  // Changes rows behind the bookkeeping's back: no stamp, no notice and no lease ended. The
  // version still rises by one for each update of a row, even one that sets a column to its own
  // value.
  void raw(const std::string& sql) {
    budget.db.with_connection([&](Connection& c) { c.execute_batch(sql); });
  }
};

std::string changed(const char* id) {
  return std::string(R"({"area":"money","kind":"record_changed","record_id":")") + id +
         R"(","record_kind":"account"})";
}
std::string freed(const char* id) {
  return std::string(R"({"area":"money","kind":"record_freed","record_id":")") + id +
         R"(","record_kind":"account"})";
}

}  // namespace

TEST_F(Bookkeeping, ACreateIsStoredAtVersionTwoAndAnUpdateRaisesItByTwo) {
  uint64_t seq = budget.seq();
  Row created = create(local, "a1");
  EXPECT_EQ(created, (Row{2, "Cash", "local", "local"}));  // the reply is the row after the stamp
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("a1")});

  // The rename takes the row from 2 to 3 and the stamp from 3 to 4. The update changes the last
  // writer to Ana and leaves the creator alone.
  auto updated = std::get<Row>(update(ana, "a1", Json{{"expected_row_version", 2}}));
  EXPECT_EQ(updated, (Row{4, "Renamed", "local", "u-ana"}));
  EXPECT_EQ(stored("a1"), updated);
}

TEST_F(Bookkeeping, AWriteEndsEveryLeaseOfItsKindHeldByTheWriterAndAnnouncesEach) {
  create(local, "a1");
  auto& leases = budget.shared.leases();
  auto t0 = leases.now();
  // Of these four leases two must go: Ana's on a1 and her expired one on a7, although a1 is the
  // one account written. Bo's has the right kind but another holder, and Ana's on b1 has another
  // kind.
  leases.acquire({"a1", LeaseKind::Account}, ana, t0);
  leases.acquire({"a7", LeaseKind::Account}, ana, t0 - std::chrono::minutes(5));  // expired
  leases.acquire({"a2", LeaseKind::Account}, bo, t0);
  leases.acquire({"b1", LeaseKind::Budget}, ana, t0);
  uint64_t seq = budget.seq();

  ASSERT_TRUE(std::holds_alternative<Row>(update(ana, "a1", Json::object())));

  auto notices = budget.notices_after(seq);
  // Must stop the test on a mismatch, because the next lines index the list and step past its
  // first element.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], changed("a1"));
  std::vector<std::string> freed_ones(notices.begin() + 1, notices.end());
  // The change comes first, but the order among the freed leases is not fixed, so they are sorted
  // before comparing.
  std::sort(freed_ones.begin(), freed_ones.end());
  EXPECT_EQ(freed_ones, (std::vector<std::string>{freed("a1"), freed("a7")}));
  EXPECT_EQ(leases.size(), 2u);  // Bo's account lease and Ana's budget lease stay
  EXPECT_EQ(leases.held_of_kind(LeaseKind::Account, t0), (std::vector<Holder>{{"a2", "Bo"}}));
}

TEST_F(Bookkeeping, OnlyAnIntegerExpectedVersionIsChecked) {
  create(local, "a1");
  // The create leaves version 2 and three plain updates add one each, giving 5.
  for (int i = 0; i < 3; ++i) raw("UPDATE accounts SET name = name WHERE id = 'a1'");
  ASSERT_EQ(stored("a1").version, 5);
  // The order of the rows matters: 5 still matches in the third because the first two were refused
  // and left the row alone. After that the version moves on, and the remaining rows pass because
  // they hold no integer at the top level: a text, a fraction, null, a version nested in the
  // request, and nothing at all.
  struct Case {
    Json args;
    bool goes_ahead;
  } cases[] = {
      {Json{{"expected_row_version", 3}}, false},
      {Json{{"expected_row_version", -1}}, false},
      {Json{{"expected_row_version", 5}}, true},
      {Json{{"expected_row_version", "3"}}, true},
      {Json{{"expected_row_version", 3.5}}, true},
      {Json{{"expected_row_version", nullptr}}, true},
      {Json{{"request", {{"expected_row_version", 3}}}}, true},
      {Json::object(), true},
  };
  for (const auto& c : cases) {
    Row before = stored("a1");
    uint64_t seq = budget.seq();
    auto result = update(bo, "a1", c.args, "Renamed " + c.args.dump());
    if (c.goes_ahead) {
      ASSERT_TRUE(std::holds_alternative<Row>(result)) << c.args.dump();
      EXPECT_EQ(std::get<Row>(result).version, before.version + 2) << c.args.dump();
    } else {
      ASSERT_TRUE(std::holds_alternative<BoundaryError>(result)) << c.args.dump();
      EXPECT_EQ(stored("a1"), before) << c.args.dump();
      // An unchanged sequence number means that the refused write sent no notice of any kind.
      EXPECT_EQ(budget.seq(), seq) << c.args.dump();
    }
  }
}

TEST_F(Bookkeeping, AStaleVersionIsRefusedWithBothVersions) {
  create(local, "a1");
  // Two plain updates take the row from 2 to 4, so the caller's version 3 is one that really
  // existed and has since been passed.
  raw("UPDATE accounts SET name = name WHERE id = 'a1'; UPDATE accounts SET name = name WHERE id = "
      "'a1';");
  auto refusal = std::get<BoundaryError>(update(bo, "a1", Json{{"expected_row_version", 3}}));
  EXPECT_EQ(refusal.kind(), ErrorKind::Stale);
  EXPECT_EQ(refusal.record(), "account");
  EXPECT_EQ(refusal.expected(), 3);
  EXPECT_EQ(refusal.actual(), 4);
  EXPECT_EQ(refusal.sentence(),
            "This account was changed by someone else while you were editing it (you started "
            "from version 3, it is now version 4). Reopen it to see their changes.");
}

TEST_F(Bookkeeping, AnExpectedVersionOnARowThatIsGoneSaysItWasDeleted) {
  // Shows the optional parts of a target: no lease kind, and a separate wording, so the sentence
  // says "recurring payment" and not the record name "recurring".
  WriteTarget recurring{"recurring", RecordTable::RecurringTransactions, Area::Planning,
                        std::nullopt, "recurring payment"};
  struct Case {
    WriteTarget target;
    const char* sentence;
  } cases[] = {
      {kAccount, "That account has been deleted."},
      {recurring, "That recurring payment has been deleted."},
  };
  for (const auto& c : cases) {
    // No row has this id. Because a version was expected, the answer is that the record was
    // deleted, and the rename callback's success on zero rows cannot hide it.
    auto refusal = std::get<BoundaryError>(
        update(ana, "gone", Json{{"expected_row_version", 2}}, "x", c.target));
    EXPECT_EQ(refusal.kind(), ErrorKind::Invalid);
    EXPECT_EQ(refusal.sentence(), c.sentence);
  }
}

TEST_F(Bookkeeping, AFailedStampRollsTheWriteBackAndEndsNoLease) {
  create(local, "a1");
  // The trigger fires just for updates that set updated_by. The insert and the rename therefore
  // succeed and the stamp after them fails, which is the case where a write done outside the
  // stamp's transaction would be left behind.
  raw("CREATE TRIGGER no_stamps BEFORE UPDATE OF updated_by ON accounts "
      "BEGIN SELECT RAISE(ABORT, 'stamps are switched off'); END;");
  budget.shared.leases().acquire({"a1", LeaseKind::Account}, ana, budget.shared.leases().now());
  uint64_t seq = budget.seq();
  const char* expected = "Could not record who made that change: stamps are switched off";

  try {
    create(ana, "a2");
    FAIL() << "the create went through";
  } catch (const BoundaryError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Internal);
    EXPECT_EQ(e.sentence(), expected);
  }
  EXPECT_EQ(stored("a2"), Row{});  // the insert is gone too

  Row before = stored("a1");
  auto refusal = std::get<BoundaryError>(update(ana, "a1", Json::object()));
  EXPECT_EQ(refusal.sentence(), expected);
  EXPECT_EQ(stored("a1"), before);  // the rename is gone too

  // Neither failed write may tell others of a change or end Ana's lease, so notices and lease
  // releases have to wait until the write has gone through.
  EXPECT_EQ(budget.seq(), seq);
  EXPECT_EQ(budget.shared.leases().size(), 1u);
  raw("DROP TRIGGER no_stamps");
  EXPECT_EQ(create(ana, "a3").version, 2);  // the connection is usable afterwards
}

// The first insert succeeds and the second breaks the unique id, so the first must be rolled back
// with it. The store's exception reaches the caller as it is, unlike a failed stamp, which arrives
// as a BoundaryError.
TEST_F(Bookkeeping, AStoreFailureInTheHandlersOwnWorkLeavesNothingBehind) {
  auto c = ctx(ana);
  uint64_t seq = budget.seq();
  EXPECT_THROW(create_record(
                   c, kAccount,
                   [](Connection& conn) {
                     insert_account(conn, "a1");
                     insert_account(conn, "a1");  // duplicate id
                     return std::string("a1");
                   },
                   [](Connection& conn, const std::string& id) { return read_row(conn, id); }),
               vk::database::DatabaseError);
  EXPECT_EQ(stored("a1"), Row{});
  EXPECT_EQ(budget.seq(), seq);
}

TEST_F(Bookkeeping, TwoEditorsFromTheSameVersionNeverBothPass) {
  // Repeats the race on a new account each time, since a single run might happen to execute the
  // two edits one after the other.
  for (int round = 0; round < 20; ++round) {
    std::string id = "a" + std::to_string(round);
    create(local, id);
    // Both editors start from version 2. If the check and the write were not one step, both could
    // read 2 and both would pass.
    Json args{{"expected_row_version", 2}};
    std::atomic<int> passed{0}, stale{0};
    // Runs on two threads at once, hence the atomic counters. An outcome that is neither a success
    // nor a stale refusal is counted nowhere and makes the totals below fail.
    auto edit = [&](const Actor& who) {
      auto r = update(who, id, args, who.display_name);
      if (std::holds_alternative<Row>(r))
        ++passed;
      else if (std::get<BoundaryError>(r).kind() == ErrorKind::Stale)
        ++stale;
    };
    // std::thread copies its arguments, so std::cref is used to hand over the fixture's actors by
    // reference. They outlive both threads, which are joined before the round ends.
    std::thread first(edit, std::cref(ana)), second(edit, std::cref(bo));
    first.join();
    second.join();
    EXPECT_EQ(passed, 1);
    EXPECT_EQ(stale, 1);
    // One successful edit takes 2 to 4. A 6 would mean that the loser had written as well.
    EXPECT_EQ(stored(id).version, 4);
  }
}

TEST_F(Bookkeeping, AfterDeleteAnnouncesWithoutStampingAndEndsTheWritersLeases) {
  create(local, "a1");
  budget.shared.leases().acquire({"a5", LeaseKind::Account}, ana, budget.shared.leases().now());
  // Stands in for a handler's own delete, which changes the row before the announcement is made.
  raw("UPDATE accounts SET is_active = 0 WHERE id = 'a1'");
  Row before = stored("a1");
  uint64_t seq = budget.seq();

  auto c = ctx(ana);
  // Naming a lease kind ends Ana's account leases, so a5 is freed although the change is to a1.
  // The second call names none and produces just its own notice.
  announce_change(c, Area::Money, "account", "a1", LeaseKind::Account);
  announce_change(c, Area::Money, "transaction", "*", std::nullopt);

  // The announcement itself does not write to the row, so the version and the last writer are as
  // the delete left them.
  EXPECT_EQ(stored("a1"), before);
  EXPECT_EQ(
      budget.notices_after(seq),
      (std::vector<std::string>{
          changed("a1"), freed("a5"),
          R"({"area":"money","kind":"record_changed","record_id":"*","record_kind":"transaction"})"}));
  EXPECT_EQ(budget.shared.leases().size(), 0u);
}
