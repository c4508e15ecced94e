/*
 * Serves budgets and savings goals from JSON calls: decode the arguments, run a body from
 * ops_planning.h on a connection, encode the result. Creates and updates go through create_record
 * and update_record, which combine the write with its stamp and read the row back. Goal progress
 * takes the same steps by hand with in_write_hold, stamp_write and announce_write, since it wants
 * neither guard nor read-back. Deletes run on a plain connection and leave the bookkeeping to
 * after_delete.
 */
#include "boundary/handlers_planning.h"

#include <optional>
#include <string>
#include <utility>

#include "boundary/arguments.h"
#include "boundary/dispatch.h"
#include "boundary/lenient_args.h"
#include "boundary/record_args.h"
#include "boundary/write_bookkeeping.h"
#include "commands/ops_planning.h"

namespace vk::boundary::planning {
namespace {

using database::Connection;
using args::ById;
using args::Wrapped;
using models::field;

// The date is optional so that h_budget_status can tell a missing one apart and put today in its
// place.
struct AsOf {
  std::optional<models::Date> as_of_date;
  static const models::RecordSpec<AsOf>& spec() {
    static const models::RecordSpec<AsOf> s("AsOf", {field("asOfDate", &AsOf::as_of_date)});
    return s;
  }
};

// Both keys are required and stand at the top level of the arguments, not under "request" as in
// the creates and updates.
struct GoalProgressArgs {
  std::string id;
  models::Decimal amount;
  static const models::RecordSpec<GoalProgressArgs>& spec() {
    static const models::RecordSpec<GoalProgressArgs> s(
        "GoalProgressArgs",
        {field("id", &GoalProgressArgs::id), field("amount", &GoalProgressArgs::amount)});
    return s;
  }
};

// The handlers take word, table, area and lease kind from these two constants, so a change here
// reaches creates, updates and deletes alike.
const WriteTarget kBudget{"budget", RecordTable::Budgets, Area::Planning, LeasableWire::Budget, {}};
const WriteTarget kGoal{"goal", RecordTable::SavingsGoals, Area::Planning, LeasableWire::Goal, {}};

models::Json deleted_reply() { return models::Json{{"deleted", true}}; }

// Used for h_get_budget and as the read-back of budget writes, so both reply with the same form.
models::Budget read_budget(Connection& c, const std::string& id) {
  return commands::ops_get_budget(c, id);
}

models::SavingsGoal read_goal(Connection& c, const std::string& id) {
  return commands::ops_get_goal(c, id);
}

}  // namespace

models::OrderedJson h_create_budget(HandlerContext& ctx, models::Json args) {
  const models::Budget budget = models::Budget::from_request(
      decode_args<Wrapped<models::CreateBudgetRequest>>(args).request);
  // The id alone leaves the body; read_budget then fetches the row anew, so that the reply shows
  // the version after the stamp, 2 and not 1.
  return encode_result(create_record(
      ctx, kBudget, [&](Connection& c) { return commands::ops_create_budget(c, budget).id; },
      read_budget));
}

models::OrderedJson h_get_budgets(HandlerContext& ctx, models::Json) {
  return encode_result(
      ctx.database.with_connection([](Connection& c) { return commands::ops_get_budgets(c); }));
}

models::OrderedJson h_get_budget(HandlerContext& ctx, models::Json args) {
  const std::string id = decode_args<ById>(args).id;
  return encode_result(ctx.database.with_connection([&](Connection& c) { return read_budget(c, id); }));
}

models::OrderedJson h_update_budget(HandlerContext& ctx, models::Json args) {
  const auto request = decode_args<Wrapped<models::UpdateBudgetRequest>>(args).request;
  // Besides the decoded request, update_record needs the raw args to find expected_row_version,
  // which lies beside "request". For a stored version of 3, an expected 3 passes and the reply
  // shows 5, while an expected 2 is refused as stale with the row untouched.
  return encode_result(update_record(
      ctx, kBudget, request.id, args,
      [&](Connection& c) { commands::ops_update_budget(c, request); }, read_budget));
}

models::OrderedJson h_delete_budget(HandlerContext& ctx, models::Json args) {
  const std::string id = decode_args<ById>(args).id;
  ctx.database.with_connection([&](Connection& c) { commands::ops_delete_budget(c, id); });
  // Comes after the delete, so a delete that throws is not announced and ends no lease.
  after_delete(ctx, Area::Planning, kBudget.record_word, id, kBudget.lease_kind);
  return deleted_reply();
}

models::OrderedJson h_budget_status(HandlerContext& ctx, models::Json args) {
  // The day is settled once, before the query, so the whole status is reckoned for a single date.
  const models::Date as_of =
      decode_or_defaults<AsOf>(args).as_of_date.value_or(models::Date::today_utc());
  return encode_result(ctx.database.with_connection(
      [&](Connection& c) { return commands::ops_get_budget_status(c, as_of); }));
}

models::OrderedJson h_create_goal(HandlerContext& ctx, models::Json args) {
  const models::SavingsGoal goal = models::SavingsGoal::from_request(
      decode_args<Wrapped<models::CreateGoalRequest>>(args).request);
  return encode_result(create_record(
      ctx, kGoal, [&](Connection& c) { return commands::ops_create_goal(c, goal).id; },
      read_goal));
}

models::OrderedJson h_get_goals(HandlerContext& ctx, models::Json) {
  return encode_result(
      ctx.database.with_connection([](Connection& c) { return commands::ops_get_goals(c); }));
}

models::OrderedJson h_get_goal(HandlerContext& ctx, models::Json args) {
  const std::string id = decode_args<ById>(args).id;
  return encode_result(ctx.database.with_connection([&](Connection& c) { return read_goal(c, id); }));
}

models::OrderedJson h_update_goal(HandlerContext& ctx, models::Json args) {
  const auto request = decode_args<Wrapped<models::UpdateGoalRequest>>(args).request;
  return encode_result(update_record(
      ctx, kGoal, request.id, args,
      [&](Connection& c) { commands::ops_update_goal(c, request); }, read_goal));
}

// Progress is a plain replacement of the saved amount: no version guard, even
// when the arguments carry one, and no read-back.
models::OrderedJson h_update_goal_progress(HandlerContext& ctx, models::Json args) {
  const auto progress = decode_args<GoalProgressArgs>(args);
  // The new amount and its stamp share one hold, so the row is not left changed without the stamp
  // that belongs to it. If either call throws, announce_write below is not reached.
  in_write_hold(ctx, [&](Connection& c) {
    commands::ops_update_goal_progress(c, progress.id, progress.amount);
    stamp_write(c, kGoal.table, progress.id, ctx.actor, false);
  });
  // Announced after the hold has ended, so a reader who reacts to the notice finds the new amount.
  announce_write(ctx, Written{kGoal.record_word, progress.id, kGoal.table, kGoal.area,
                              kGoal.lease_kind, false});
  // A fixed reply: it tells that the write went through, not that a goal with this id exists.
  return models::Json{{"updated", true}};
}

models::OrderedJson h_delete_goal(HandlerContext& ctx, models::Json args) {
  const std::string id = decode_args<ById>(args).id;
  ctx.database.with_connection([&](Connection& c) { commands::ops_delete_goal(c, id); });
  after_delete(ctx, Area::Planning, kGoal.record_word, id, kGoal.lease_kind);
  return deleted_reply();
}

}  // namespace vk::boundary::planning
