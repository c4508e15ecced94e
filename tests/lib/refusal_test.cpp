// The date-range guard of the calendar and the cash flow: one rule and one
// sentence on both roads, so a local command can no more hold the
// connection lock for millions of rows than a boundary operation.
#include <gtest/gtest.h>

#include <string>

#include "commands/money_support.h"
#include "lib/program.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

constexpr const char* kTooLong = "That date range is too long.";

TEST(DateRangeGuard, RangesOfMoreThanAHundredYearsAreRefusedOnBothRoads) {
  struct Case {
    const char* start;
    const char* end;
    bool refused;
  } cases[] = {
      {"1900-01-01", "2999-12-31", true},
      {"2000-01-01", "2100-01-02", true},  // one day past a hundred years
      {"0000-01-01", "9999-12-31", true},
      {"2000-01-01", "2100-01-01", false},  // exactly a hundred years
      {"2000-02-29", "2100-02-28", false},  // the same day a hundred years on does not exist
      {"2100-01-01", "1900-01-01", false},  // an end before the start is empty, not long
      {"9950-01-01", "9999-12-31", false},  // the limit lies past the calendar
  };
  Budget b(lib::program_commands());
  const std::string a = b.account("Checking", "10");
  b.transaction(a, "income", "5", "2024-03-01", "Pay");
  for (const char* command : {"get_cash_flow_report", "get_calendar_events"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command) + " " + c.start + " .. " + c.end);
      const Json args = {{"startDate", c.start}, {"endDate", c.end}};
      const auto local = b.app().call(command, args);
      auto shared = b.ok("boundary_invoke", {{"command", command}, {"args", args}});
      if (c.refused) {
        ASSERT_FALSE(local.ok);
        EXPECT_EQ(local.value, kTooLong);
        EXPECT_EQ(shared["status"], "err");
        EXPECT_EQ(shared["error"]["kind"], "invalid");
        EXPECT_EQ(shared["sentence"], kTooLong);
      } else {
        EXPECT_TRUE(local.ok) << local.value.dump();
        EXPECT_EQ(shared["status"], "ok") << shared.dump();
      }
    }
  }
}

}  // namespace
}  // namespace vk::commands
