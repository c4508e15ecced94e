/*
 * Serves the recurring items: storing, changing and cancelling them, finding patterns, and looking
 * ahead for due payments. Both ways of creating an item meet in create_stamped, and an update
 * reads, changes and rewrites the stored item within one body of update_record. Errors are sorted
 * on the way out: refuse_rule turns broken item rules into invalid refusals, and within_calendar
 * does so for day counts that run too far. Other store errors pass through, except for the failed
 * read in an update, which is reported as a deleted item.
 */
#include "boundary/handlers_recurring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "boundary/arguments.h"
#include "boundary/dispatch.h"
#include "boundary/lenient_args.h"
#include "boundary/record_args.h"
#include "boundary/write_bookkeeping.h"
#include "commands/ops_recurring.h"
#include "database/database_error.h"
#include "services/analysis_error.h"

namespace vk::boundary::recurring {
namespace {

using database::Connection;
using database::DatabaseError;
using args::ById;
using args::Wrapped;
using models::field;

// An item that cannot be read for an update, whatever the reason.
constexpr const char* kItemDeleted = "That scheduled transaction has been deleted.";
// A day count whose horizon lies outside the dates the budget can hold.
constexpr const char* kDaysBeyondCalendar =
    "That number of days reaches beyond the supported calendar (0000-01-01 to 9999-12-31).";

// Used by h_bill_reminders when neither day key is given; h_upcoming_recurring leaves its default
// to the body.
inline constexpr int32_t kDefaultReminderDays = 7;

// The whole pattern is expected under the key "detected".
struct Detected {
  services::DetectedRecurring detected;
  static const models::RecordSpec<Detected>& spec() {
    static const models::RecordSpec<Detected> s("Detected",
                                                {field("detected", &Detected::detected)});
    return s;
  }
};

// The id is required; the reason may be left out and then reaches the body as an empty optional.
struct CancelArgs {
  std::string id;
  std::optional<std::string> reason;
  static const models::RecordSpec<CancelArgs>& spec() {
    static const models::RecordSpec<CancelArgs> s(
        "CancelArgs", {field("id", &CancelArgs::id), field("reason", &CancelArgs::reason)});
    return s;
  }
};

// Shared by two handlers: h_upcoming_recurring looks at days alone, h_bill_reminders at both keys.
struct Days {
  std::optional<int32_t> days;
  std::optional<int32_t> days_ahead;
  static const models::RecordSpec<Days>& spec() {
    static const models::RecordSpec<Days> s(
        "Days", {field("days", &Days::days), field("daysAhead", &Days::days_ahead)});
    return s;
  }
};

// Recurring items have no lease kind; the guard names them differently from
// the notices.
const WriteTarget kItem{"recurring", RecordTable::RecurringTransactions, Area::Planning,
                        std::nullopt, "recurring payment"};

// Reads for replies and also gives h_update_recurring the stored item to change.
models::RecurringTransaction read_item(Connection& c, const std::string& id) {
  return commands::ops_get_recurring_by_id(c, id);
}

// A rule of the item itself (carried by the body as invalid data) is the
// user's to mend, not an inner failure.
[[noreturn]] void refuse_rule(const DatabaseError& e) {
  if (e.kind() == DatabaseError::Kind::InvalidData) throw BoundaryError::invalid(e.detail());
  // Kinds other than InvalidData stay a DatabaseError. As no path returns, callers may go on after
  // their catch as if the call had succeeded.
  throw e;
}

models::Json create_stamped(HandlerContext& ctx, const models::RecurringTransaction& item) {
  return encode_result(create_record(
      ctx, kItem, [&](Connection& c) { return commands::ops_create_recurring(c, item).id; },
      read_item));
}

// Runs a body whose day count may carry it past the calendar.
template <class F>
auto within_calendar(F&& body) {
  // Only an AnalysisError is translated; a DatabaseError passes unchanged. The work must run
  // inside the body, since an error thrown while preparing it outside would not be caught.
  try {
    return body();
  } catch (const services::AnalysisError&) {
    throw BoundaryError::invalid(kDaysBeyondCalendar);
  }
}

}  // namespace

models::OrderedJson h_create_recurring(HandlerContext& ctx, models::Json args) {
  // The rules of an item are applied to updates only; a new one is stored as asked.
  const auto item = models::RecurringTransaction::from_request(
      decode_args<Wrapped<models::CreateRecurringRequest>>(args).request);
  return create_stamped(ctx, item);
}

models::OrderedJson h_get_recurring(HandlerContext& ctx, models::Json) {
  return encode_result(
      ctx.database.with_connection([](Connection& c) { return commands::ops_get_recurring(c); }));
}

models::OrderedJson h_get_recurring_by_id(HandlerContext& ctx, models::Json args) {
  const std::string id = decode_args<ById>(args).id;
  return encode_result(ctx.database.with_connection([&](Connection& c) { return read_item(c, id); }));
}

models::OrderedJson h_update_recurring(HandlerContext& ctx, models::Json args) {
  const auto request = decode_args<Wrapped<models::UpdateRecurringRequest>>(args).request;
  return encode_result(update_record(
      ctx, kItem, request.id, args,
      [&](Connection& c) {
        // The read happens inside the update body, after the version guard, so the item changed
        // here is the one just compared. The request is applied to this full copy, which is then
        // written back whole.
        models::RecurringTransaction item;
        try {
          item = read_item(c, request.id);
        } catch (const DatabaseError&) {
          throw BoundaryError::invalid(kItemDeleted);
        }
        // Works on the copy in memory, so a refused rule leaves the stored row as it was.
        try {
          commands::ops_apply_recurring_update(item, request);
        } catch (const DatabaseError& e) {
          refuse_rule(e);
        }
        // Outside both try blocks, so a failure to write is reported neither as a deleted item nor
        // as a broken rule.
        commands::ops_write_recurring(c, item);
      },
      read_item));
}

models::OrderedJson h_upcoming_recurring(HandlerContext& ctx, models::Json args) {
  // An absent count is passed on as an empty optional, not as 0.
  const std::optional<int32_t> days = decode_or_defaults<Days>(args).days;
  return encode_result(
      within_calendar([&] { return commands::ops_get_upcoming_recurring(ctx.database, days); }));
}

models::OrderedJson h_detect_patterns(HandlerContext& ctx, models::Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::ops_detect_recurring_patterns(c); }));
}

models::OrderedJson h_create_from_detected(HandlerContext& ctx, models::Json args) {
  auto detected = decode_args<Detected>(args).detected;
  models::RecurringTransaction item;
  try {
    // Built before any write begins, so a pattern that breaks a rule is refused without touching
    // the store. The current UTC day is handed in as the date to reckon from.
    item = commands::ops_build_recurring_from_detected(std::move(detected),
                                                       models::Date::today_utc());
  } catch (const DatabaseError& e) {
    refuse_rule(e);
  }
  return create_stamped(ctx, item);
}

models::OrderedJson h_deactivate_recurring(HandlerContext& ctx, models::Json args) {
  auto cancel = decode_args<CancelArgs>(args);
  const auto record = ctx.database.with_connection([&](Connection& c) {
    // Only the reason is moved out; the id is still needed for the notice below.
    return commands::ops_deactivate_recurring(c, cancel.id, std::move(cancel.reason));
  });
  // Used for a cancellation because it announces without stamping: an item at version 2 is replied
  // with version 3, not 4. An id without a row throws above, so no notice goes out.
  after_delete(ctx, kItem.area, kItem.record_word, cancel.id, kItem.lease_kind);
  return encode_result(record);
}

models::OrderedJson h_cancelled_subscriptions(HandlerContext& ctx, models::Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::ops_get_cancelled_subscriptions(c); }));
}

models::OrderedJson h_savings_summary(HandlerContext& ctx, models::Json) {
  return encode_result(ctx.database.with_connection(
      [](Connection& c) { return commands::ops_get_savings_summary(c); }));
}

models::OrderedJson h_bill_reminders(HandlerContext& ctx, models::Json args) {
  const Days given = decode_or_defaults<Days>(args);
  // daysAhead wins over days: {"daysAhead": 3, "days": 10} gives 3, {"days": 10} gives 10 and {}
  // gives 7. A 0 counts as given and is not replaced by the default.
  const int32_t days = given.days_ahead.value_or(given.days.value_or(kDefaultReminderDays));
  // The connection is taken inside within_calendar, so an AnalysisError from the query passes
  // through its catch.
  return encode_result(within_calendar([&] {
    return ctx.database.with_connection(
        [&](Connection& c) { return commands::ops_get_bill_reminders(c, days); });
  }));
}

}  // namespace vk::boundary::recurring
