// Budgets and goals through the registry: who may run what, the versions and
// stamps a write leaves, the version guard's refusals, the leases a write
// ends and the notices it publishes, and the lenient budget status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "planning_support.h"

using namespace vk::boundary;
using namespace vk::boundary::testing;
using namespace vk::boundary::testing::plan;

namespace {

constexpr const char* kGroceries = "cat_expense_groceries";

// Complete enough for a create to succeed; the same request with only a name is refused further
// down.
Json budget_request() {
  return {{"name", "Food"},
          {"category_id", kGroceries},
          {"amount", "400"},
          {"period", "monthly"},
          {"start_date", "2024-01-01"}};
}

Json goal_request() {
  return {{"name", "Bike"}, {"goal_type", "purchase"}, {"target_amount", "900"}};
}

// One record kind of the planning area and the operations that write it.
struct Kind {
  // The word serves three purposes: it names the record in refusal sentences, in notices and in
  // leases. The table is where the stamps are read.
  std::string word, table, create, update, remove;
  Json request;
  Json change;  // fields of an update request besides its id
};

// Tests that need one particular kind pick it by position, 0 for budgets and 1 for goals, so the
// order must stay.
const std::vector<Kind> kKinds = {
    {"budget",
     "budgets",
     "create_budget",
     "update_budget",
     "delete_budget",
     budget_request(),
     {{"amount", "450"}}},
    {"goal",
     "savings_goals",
     "create_goal",
     "update_goal",
     "delete_goal",
     goal_request(),
     {{"name", "Road bike"}}},
};

struct PlanningOps : vk::boundary::testing::Operations {
  // Two people with equal rights, so a stamp shows which of them created a record and which
  // changed it last.
  Actor ana = person("u-ana", "Ana", Grants{{Area::Planning, Access::Write}});
  Actor bo = person("u-bo", "Bo", Grants{{Area::Planning, Access::Write}});

  std::string create(const Kind& k, const Actor& a) {
    return ok(call(a, k.create, {{"request", k.request}}))["id"].get<std::string>();
  }
  // A null version leaves the argument out altogether, which is how a caller asks for an update
  // without the guard.
  Json update_args(const Kind& k, const std::string& id, Json expected = nullptr) {
    Json request = k.change;
    request["id"] = id;
    Json args = {{"request", request}};
    if (!expected.is_null()) args["expected_row_version"] = expected;
    return args;
  }
};

TEST_F(PlanningOps, CreateAndUpdateStampTheWriterAndReplyWithTheRowAsStored) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.word);
    // Taken just before the call, so the notices read afterwards are those of this one write.
    uint64_t seq = budget.seq();
    Json created = ok(call(ana, k.create, {{"request", k.request}}));
    std::string id = created["id"];
    // A create or update that stamps the writer moves the version by two: create ends at 2 and the
    // update below at 4. The reply already shows the number after the stamp, so a client can send
    // it back as its expected version.
    EXPECT_EQ(created["row_version"], 2);
    // The stamps stay out of the reply, so they are read from the table instead.
    EXPECT_FALSE(created.contains("created_by"));
    EXPECT_EQ(stamps_of(budget.db, k.table, id), (Stamps{2, "u-ana", "u-ana"}));
    EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed(k.word, id)});

    seq = budget.seq();
    Json updated = ok(call(bo, k.update, update_args(k, id)));
    EXPECT_EQ(updated["row_version"], 4);
    for (const auto& [field, value] : k.change.items()) EXPECT_EQ(updated[field], value) << field;
    // The creator stays Ana, and only the last writer becomes Bo.
    EXPECT_EQ(stamps_of(budget.db, k.table, id), (Stamps{4, "u-ana", "u-bo"}));
    EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed(k.word, id)});

    // The reply is what a later read gives.
    EXPECT_EQ(ok(call(ana, k.word == "budget" ? "get_budget" : "get_goal", {{"id", id}})), updated);
  }
}

TEST_F(PlanningOps, ARecordWrittenAtTheHostingComputerIsStampedLocal) {
  std::string id = create(kKinds[0], local);
  EXPECT_EQ(stamps_of(budget.db, "budgets", id), (Stamps{2, "local", "local"}));
}

TEST_F(PlanningOps, TheVersionGuardComparesOnlyIntegersAndRefusesBeforeWriting) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.word);
    std::string id = create(k, local);
    // Moves the record to 4, so that 3 is a version it really had and has since left.
    ok(call(local, k.update, update_args(k, id)));  // now at 4

    struct Case {
      Json expected;
      std::string outcome;  // "ok", or the refusal's sentence
    };
    // Apart from the first, these pass because no comparison is made. The version goes from 4 to 6
    // with the string and to 8 with 3.5, so 4.0 is sent against 8 and would be refused if it were
    // compared as a number.
    const std::vector<Case> cases = {
        {3, "This " + k.word +
                " was changed by someone else while you were editing it (you started from "
                "version 3, it is now version 4). Reopen it to see their changes."},
        {"3", "ok"},  // not an integer: no check
        {3.5, "ok"},
        {4.0, "ok"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.expected.dump());
      // Read again for each case, since every accepted update moves the version on.
      Stamps before = stamps_of(budget.db, k.table, id);
      uint64_t seq = budget.seq();
      Response r = call(ana, k.update, update_args(k, id, c.expected));
      if (c.outcome == "ok") {
        EXPECT_EQ(ok(r)["row_version"], before.version + 2);
        continue;
      }
      EXPECT_EQ(refusal(r).kind(), ErrorKind::Stale);
      EXPECT_EQ(r.sentence(), c.outcome);
      // A stale update leaves version and stamps as they were and publishes nothing, so other
      // readers never hear of it.
      EXPECT_EQ(stamps_of(budget.db, k.table, id), before);
      EXPECT_EQ(budget.seq(), seq);
    }

    // The stored version itself passes.
    int64_t now = stamps_of(budget.db, k.table, id).version;
    // The version is 10 by now; sent as a true integer it is compared, matches, and the update
    // ends at 12.
    EXPECT_EQ(ok(call(ana, k.update, update_args(k, id, now)))["row_version"], now + 2);

    // An id without a row: the guard's deleted sentence with a version, the
    // store's text without one.
    Response gone = call(ana, k.update, update_args(k, "no-such-id", 1));
    EXPECT_EQ(refusal(gone).kind(), ErrorKind::Invalid);
    EXPECT_EQ(gone.sentence(), "That " + k.word + " has been deleted.");
    Response unguarded = call(ana, k.update, update_args(k, "no-such-id"));
    EXPECT_EQ(refusal(unguarded).kind(), ErrorKind::Internal);
    EXPECT_EQ(unguarded.sentence(), "Record not found");
  }
}

TEST_F(PlanningOps, DeletesCountOneVersionStampNothingAndSucceedWithoutARow) {
  for (const auto& k : kKinds) {
    SCOPED_TRACE(k.word);
    std::string id = create(k, ana);
    uint64_t seq = budget.seq();
    EXPECT_EQ(ok(call(bo, k.remove, {{"id", id}})), Json({{"deleted", true}}));
    // The row is still there after the delete. Its version went from 2 to 3, and Bo, who deleted
    // it, appears in neither stamp.
    EXPECT_EQ(stamps_of(budget.db, k.table, id), (Stamps{3, "u-ana", "u-ana"}));
    EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed(k.word, id)});

    // An id without a row is refused: nothing was deleted.
    seq = budget.seq();
    const BoundaryError missing = refusal(call(bo, k.remove, {{"id", "no-such-id"}}));
    EXPECT_EQ(json_name(missing.kind()), std::string("internal"));
    EXPECT_EQ(missing.sentence(), "Record not found");
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // A deactivated budget and a cancelled goal leave the lists but can still be read.
  EXPECT_EQ(ok(call(ana, "get_budgets")), Json::array());
  EXPECT_EQ(ok(call(ana, "get_goals")), Json::array());
}

TEST_F(PlanningOps, UpdatesBringDeletedRecordsBack) {
  std::string b = create(kKinds[0], ana), g = create(kKinds[1], ana);
  ok(call(ana, "delete_budget", {{"id", b}}));
  ok(call(ana, "delete_goal", {{"id", g}}));
  // Deleting only marks the record: a budget becomes inactive and a goal cancelled, and both can
  // still be fetched by id.
  EXPECT_EQ(ok(call(ana, "get_budget", {{"id", b}}))["is_active"], false);
  EXPECT_EQ(ok(call(ana, "get_goal", {{"id", g}}))["status"], "cancelled");

  // There is no separate restore operation here; an ordinary update of the marking field puts the
  // record back in the list.
  EXPECT_EQ(
      ok(call(ana, "update_budget", {{"request", {{"id", b}, {"is_active", true}}}}))["is_active"],
      true);
  EXPECT_EQ(
      ok(call(ana, "update_goal", {{"request", {{"id", g}, {"status", "active"}}}}))["status"],
      "active");
  EXPECT_EQ(ok(call(ana, "get_budgets")).size(), 1u);
  EXPECT_EQ(ok(call(ana, "get_goals")).size(), 1u);
}

TEST_F(PlanningOps, GoalProgressStampsWithoutAGuardOrAReadBack) {
  std::string id = create(kKinds[1], ana);
  uint64_t seq = budget.seq();
  // The expected version of 99 is far from the stored 2, so the call would fail if this operation
  // looked at it.
  Json args = {{"id", id}, {"amount", 125.5}, {"expected_row_version", 99}};
  // The reply says only that the goal was updated, so the new amount has to be fetched. It went in
  // as a number and comes back as text.
  EXPECT_EQ(ok(call(bo, "update_goal_progress", args)), Json({{"updated", true}}));
  EXPECT_EQ(stamps_of(budget.db, "savings_goals", id), (Stamps{4, "u-ana", "u-bo"}));
  EXPECT_EQ(ok(call(bo, "get_goal", {{"id", id}}))["current_amount"], "125.5");
  EXPECT_EQ(budget.notices_after(seq), std::vector<std::string>{changed("goal", id)});

  // An id without a row is refused: no goal was changed.
  seq = budget.seq();
  const BoundaryError missing =
      refusal(call(bo, "update_goal_progress", {{"id", "nope"}, {"amount", "1"}}));
  EXPECT_EQ(json_name(missing.kind()), std::string("internal"));
  EXPECT_EQ(missing.sentence(), "Record not found");
  EXPECT_TRUE(budget.notices_after(seq).empty());
}

TEST_F(PlanningOps, GoalAmountsFinerThanEighteenDecimalsAreInvalidAndChangeNothing) {
  // Kept as text, so the digits reach the server exactly as written and no rounding to a
  // floating-point number can hide them.
  const std::string fine = "0.0000000000000000001";
  std::string id = create(kKinds[1], ana);
  const Json before = ok(call(ana, "get_goal", {{"id", id}}));
  // Changes a copy of the valid request, so the amount is the only thing wrong with it.
  Json create_args = {{"request", goal_request()}};
  create_args["request"]["target_amount"] = fine;
  // The three goal operations that take an amount must all refuse it in the same way.
  const Json writes[] = {
      {{"command", "create_goal"}, {"args", create_args}},
      {{"command", "update_goal"}, {"args", {{"request", {{"id", id}, {"target_amount", fine}}}}}},
      {{"command", "update_goal_progress"}, {"args", {{"id", id}, {"amount", fine}}}},
  };
  for (const Json& w : writes) {
    SCOPED_TRACE(w.dump());
    uint64_t seq = budget.seq();
    const BoundaryError e = refusal(call(ana, w["command"], w["args"]));
    EXPECT_EQ(json_name(e.kind()), std::string("invalid"));
    EXPECT_EQ(e.sentence(),
              "Invalid data: an amount may have at most 18 digits after the decimal point");
    EXPECT_TRUE(budget.notices_after(seq).empty());
  }
  // Compares the whole record, version included, so even a write that put back the same values
  // would show.
  EXPECT_EQ(ok(call(ana, "get_goal", {{"id", id}})), before);
}

TEST_F(PlanningOps, AWriteEndsEveryLeaseOfItsKindTheWriterHoldsAndAnnouncesEach) {
  std::string b1 = create(kKinds[0], local), b2 = create(kKinds[0], local);
  std::string g1 = create(kKinds[1], local);
  // Ana holds three leases, two of them on budgets, so the test can tell leases of the written
  // kind from the rest.
  for (const auto& [kind, rec] : {std::pair{"budget", b1}, {"budget", b2}, {"goal", g1}})
    ok(call(ana, "lease_acquire", {{"kind", kind}, {"recordId", rec}}));
  // No budget has this id; a lease is given without asking whether the record exists.
  ok(call(bo, "lease_acquire", {{"kind", "budget"}, {"recordId", "b-other"}}));

  uint64_t seq = budget.seq();
  // Writes b1 only, and yet the lease on b2 ends too.
  ok(call(ana, "update_budget", {{"request", {{"id", b1}, {"name", "Groceries"}}}}));
  std::vector<std::string> notices = budget.notices_after(seq);
  // One notice for the change and one for each of the two budget leases.
  ASSERT_EQ(notices.size(), 3u);
  EXPECT_EQ(notices[0], changed("budget", b1));
  // The change comes first, but the order of the freed leases is not promised, so both lists are
  // sorted before they are compared.
  std::vector<std::string> rest(notices.begin() + 1, notices.end());
  std::sort(rest.begin(), rest.end());
  std::vector<std::string> want = {freed("budget", b1), freed("budget", b2)};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(rest, want);

  // Ana's goal lease and Bo's budget lease are untouched; deleting a goal ends the first.
  EXPECT_EQ(budget.shared.leases().size(), 2u);
  seq = budget.seq();
  ok(call(ana, "delete_goal", {{"id", g1}}));
  EXPECT_EQ(budget.notices_after(seq),
            (std::vector<std::string>{changed("goal", g1), freed("goal", g1)}));
  EXPECT_EQ(budget.shared.leases().size(), 1u);
}

TEST_F(PlanningOps, RefusedArgumentsChangeNothing) {
  struct Case {
    const char* op;
    Json args;
  };
  // The mistakes range from absent or wrongly shaped arguments to a missing field, an id outside
  // the request, an id given as a number, an unknown goal type and an amount that is not a number.
  const std::vector<Case> cases = {
      {"create_budget", nullptr},
      {"create_budget", {{"request", {{"name", "Food"}}}}},
      {"create_goal",
       {{"request", {{"name", "Bike"}, {"goal_type", "yacht"}, {"target_amount", "1"}}}}},
      {"update_budget", {{"id", "b1"}}},
      {"update_goal", {{"request", {{"name", "x"}}}}},
      {"get_budget", Json::object()},
      {"get_goal", {{"id", 7}}},
      {"delete_budget", "b1"},
      {"delete_goal", Json::array()},
      {"update_goal_progress", {{"id", "g1"}, {"amount", "lots"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    uint64_t seq = budget.seq();
    // Run as the local owner, so a refusal cannot come from missing access.
    Response r = call(local, c.op, c.args);
    EXPECT_EQ(refusal(r).kind(), ErrorKind::Invalid);
    EXPECT_EQ(r.sentence().rfind("Those details were not in the expected form: ", 0), 0u)
        << r.sentence();
    EXPECT_EQ(budget.seq(), seq);
  }
  // Neither table gained a row, so the refused creates stored nothing.
  EXPECT_EQ(count_rows(budget.db, "budgets") + count_rows(budget.db, "savings_goals"), 0);
}

TEST_F(PlanningOps, ListingsIgnoreTheirArguments) {
  create(kKinds[0], local);
  create(kKinds[1], local);
  // The last of these names an id that matches no record, and the full list still comes back, so
  // it is not used as a filter.
  for (const Json& args : {Json(nullptr), Json("x"), Json::array({1, 2}), Json{{"id", "x"}}}) {
    EXPECT_EQ(ok(call(local, "get_budgets", args)).size(), 1u) << args.dump();
    EXPECT_EQ(ok(call(local, "get_goals", args)).size(), 1u) << args.dump();
  }
}

TEST_F(PlanningOps, BudgetStatusUsesTodayInUtcWhenNoDateCanBeRead) {
  // Pins today, so the expected June period does not depend on when the test runs.
  FixedDay day("2024-06-15");
  create(kKinds[0], local);
  auto period_of = [&](Json args) {
    Json list = ok(call(ana, "get_budget_status", std::move(args)));
    EXPECT_EQ(list.size(), 1u);
    // Guards the indexing below it, because a failed size check only records the failure and
    // carries on.
    return list.empty() ? std::string()
                        : list[0]["period_start"].get<std::string>() + ".." +
                              list[0]["period_end"].get<std::string>();
  };
  // A date that can be read picks the month around it: 10 March gives 1 to 31 March.
  EXPECT_EQ(period_of({{"asOfDate", "2024-03-10"}}), "2024-03-01..2024-03-31");
  // No date, a null, a thirteenth month, a number and arguments that are not an object all fall
  // back to today. This read is lenient where the other operations refuse malformed arguments.
  for (const Json& args :
       {Json(nullptr), Json::object(), Json{{"asOfDate", nullptr}},
        Json{{"asOfDate", "2024-13-01"}}, Json{{"asOfDate", 20240310}}, Json("2024-03-10")})
    EXPECT_EQ(period_of(args), "2024-06-01..2024-06-30") << args.dump();
}

// Every planning operation against a reader of planning, a person without
// planning, and the budget closed for maintenance.
TEST_F(PlanningOps, ReadersReadWritersWriteAndMaintenancePausesOnlyWrites) {
  std::string b = create(kKinds[0], local), g = create(kKinds[1], local);
  struct Op {
    const char* name;
    Json args;
    bool writes;
  };
  // The flag decides both which access a refusal must name and whether maintenance stops the
  // operation. Every write is refused in both passes, so the deletes in this list never remove the
  // records that the reads need.
  const std::vector<Op> ops = {
      {"create_budget", {{"request", budget_request()}}, true},
      {"get_budgets", nullptr, false},
      {"get_budget", {{"id", b}}, false},
      {"update_budget", {{"request", {{"id", b}, {"name", "x"}}}}, true},
      {"delete_budget", {{"id", b}}, true},
      {"get_budget_status", nullptr, false},
      {"create_goal", {{"request", goal_request()}}, true},
      {"get_goals", nullptr, false},
      {"get_goal", {{"id", g}}, false},
      {"update_goal", {{"request", {{"id", g}, {"name", "x"}}}}, true},
      {"update_goal_progress", {{"id", g}, {"amount", "5"}}, true},
      {"delete_goal", {{"id", g}}, true},
  };
  // The reader has the right area with too little access, while the outsider has access to another
  // area only.
  Actor reader = person("u-pat", "Pat", Grants{{Area::Planning, Access::Read}});
  Actor outsider = person("u-rita", "Rita", Grants{{Area::Money, Access::Read}});
  uint64_t seq = budget.seq();
  Stamps budget_before = stamps_of(budget.db, "budgets", b);
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    Response r = call(outsider, op.name, op.args);
    // The sentence states the level the operation needs, so a person without the area is told read
    // or write as the case may be.
    EXPECT_EQ(r.sentence(), std::string("Rita needs ") + (op.writes ? "write" : "read") +
                                " access to Planning to do that, but currently has no access.");
    r = call(reader, op.name, op.args);
    if (op.writes)
      EXPECT_EQ(r.sentence(),
                "Pat needs write access to Planning to do that, but currently has read.");
    else
      ok(r);
  }
  // After two rounds of refused writes nothing was published, and the budget keeps its version and
  // stamps.
  EXPECT_EQ(budget.seq(), seq);
  EXPECT_EQ(stamps_of(budget.db, "budgets", b), budget_before);

  budget.shared.maintenance().close(local);
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    // Even the local owner, who closed the budget, cannot write during maintenance, while reads go
    // on as before.
    Response r = call(local, op.name, op.args);
    if (op.writes)
      EXPECT_EQ(refusal(r).kind(), ErrorKind::Maintenance);
    else
      ok(r);
  }
  EXPECT_EQ(stamps_of(budget.db, "budgets", b), budget_before);
}

// News catch-up filters by area: a person who reads money but not planning
// hears of the account lease and nothing of the budget written beside it.
TEST_F(PlanningOps, APersonWithoutPlanningHearsOnlyMoneyNotices) {
  Actor rita = person("u-rita", "Rita", Grants{{Area::Money, Access::Read}});
  // A first call without a mark returns only the present position, so the later call covers just
  // what this test does.
  Json start = ok(call(rita, "news_catch_up", Json::object()))["mark"];
  // The one notice Rita may see. The create and the delete that follow publish two more, both in
  // planning.
  ok(call(local, "lease_acquire", {{"kind", "account"}, {"recordId", "acc-1"}}));
  std::string b = create(kKinds[0], local);
  ok(call(local, "delete_budget", {{"id", b}}));

  Json seen = ok(call(rita, "news_catch_up", {{"mark", start}}));
  ASSERT_EQ(seen["status"], "notices");
  // The withheld notices leave no trace in the list: she receives one entry, where the owner
  // asking from the same mark receives 1 + 2 = 3.
  ASSERT_EQ(seen["notices"].size(), 1u) << seen.dump();
  EXPECT_EQ(seen["notices"][0]["kind"], "record_busy");
  EXPECT_EQ(seen["notices"][0]["area"], "money");
  // The owner hears all three.
  EXPECT_EQ(ok(call(local, "news_catch_up", {{"mark", start}}))["notices"].size(), 3u);
}

}  // namespace
