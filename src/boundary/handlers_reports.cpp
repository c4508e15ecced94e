/*
 * Answers the spending, trend and cash flow reports from a single database connection per call.
 * Spending and trends decode leniently and fall back to defaults, while cash flow insists on its
 * dates and refuses the call before a connection is taken. No write bookkeeping is involved.
 */
#include "boundary/handlers_reports.h"

#include <cstdint>
#include <optional>

#include "boundary/arguments.h"
#include "boundary/dispatch.h"
#include "boundary/lenient_args.h"
#include "commands/ops_reports.h"

namespace vk::boundary::reports {
namespace {

using database::Connection;
using models::Date;
using models::field;

inline constexpr uint64_t kDefaultMonths = 12;

// Either bound may be missing on its own; it is then handed to the body as an empty optional.
struct Range {
  std::optional<Date> start_date;
  std::optional<Date> end_date;
  static const models::RecordSpec<Range>& spec() {
    static const models::RecordSpec<Range> s(
        "Range", {field("startDate", &Range::start_date), field("endDate", &Range::end_date)});
    return s;
  }
};

struct Months {
  std::optional<uint64_t> months;
  static const models::RecordSpec<Months>& spec() {
    static const models::RecordSpec<Months> s("Months", {field("months", &Months::months)});
    return s;
  }
};

// Kept apart from Range because plain dates make decode_args refuse a call that lacks one.
struct RequiredRange {
  Date start_date;
  Date end_date;
  static const models::RecordSpec<RequiredRange>& spec() {
    static const models::RecordSpec<RequiredRange> s(
        "RequiredRange", {field("startDate", &RequiredRange::start_date),
                          field("endDate", &RequiredRange::end_date)});
    return s;
  }
};

}  // namespace

models::OrderedJson h_spending_by_category(HandlerContext& ctx, models::Json args) {
  const Range range = decode_or_defaults<Range>(args);
  return encode_result(ctx.database.with_connection([&](Connection& c) {
    return commands::ops_get_spending_by_category(c, range.start_date, range.end_date);
  }));
}

models::OrderedJson h_monthly_trends(HandlerContext& ctx, models::Json args) {
  // {} gives 12 and {"months": 3} gives 3; a 0 is passed on as 0, since the default replaces only
  // a missing count.
  const uint64_t months = decode_or_defaults<Months>(args).months.value_or(kDefaultMonths);
  return encode_result(ctx.database.with_connection(
      [&](Connection& c) { return commands::ops_get_monthly_trends(c, months); }));
}

models::OrderedJson h_cash_flow(HandlerContext& ctx, models::Json args) {
  const auto range = decode_args<RequiredRange>(args);
  return encode_result(ctx.database.with_connection([&](Connection& c) {
    return commands::ops_get_cash_flow_report(c, range.start_date, range.end_date);
  }));
}

}  // namespace vk::boundary::reports
