#include "models/timestamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <utility>

namespace vk::models {
namespace {

// The readers take 1677-09-22T00:00:00Z to 2262-04-11T23:47:16.854775807Z
// (the whole days that 64-bit nanoseconds hold), give every instant inside
// back exactly and refuse every one outside instead of wrapping around.
TEST(TimestampRange, EdgesReadExactlyAndBeyondRefused) {
  struct Case {
    const char* in;
    const char* json;  // nullptr: refused with "input is out of range"
  } cases[] = {
      {"2262-04-11T23:47:16.854775807Z", "2262-04-11T23:47:16.854775807Z"},
      {"2262-04-11T23:47:16.854775808Z", nullptr},
      {"1677-09-22T00:00:00Z", "1677-09-22T00:00:00Z"},
      {"1677-09-21T23:59:59.999999999Z", nullptr},
      {"1677-09-21T00:12:43.145224192Z", nullptr},
      {"2300-01-01T00:00:00Z", nullptr},
      {"1600-01-01T00:00:00Z", nullptr},
      {"9999-12-31T23:59:59Z", nullptr},
      {"0000-01-01T00:00:00Z", nullptr},
      // The offset is part of the instant: the same wall time is inside
      // or outside depending on it.
      {"2262-04-12T00:47:16.854775807+01:00", "2262-04-11T23:47:16.854775807Z"},
      {"2262-04-11T23:00:00-01:00", nullptr},
  };
  for (const auto& c : cases) {
    std::string err;
    auto t = Timestamp::parse_relaxed(c.in, &err);
    if (c.json) {
      ASSERT_TRUE(t) << c.in << ": " << err;
      EXPECT_EQ(t->to_json_string(), c.json) << c.in;
    } else {
      EXPECT_FALSE(t) << c.in << " read as " << t->to_json_string();
      EXPECT_EQ(err, "input is out of range") << c.in;
    }
  }
}

// Dates and instants as text: four-digit years with their zeros, and the
// fraction in the shortest of three, six or nine digits that holds it.
TEST(TimestampText, WrittenWithTheirZeros) {
  using std::chrono::sys_days;
  const std::pair<Date, const char*> dates[] = {
      {*Date::from_ymd(1, 1, 1), "0001-01-01"},
      {*Date::from_ymd(999, 12, 31), "0999-12-31"},
      {*Date::from_ymd(2024, 3, 5), "2024-03-05"},
      {*Date::from_ymd(9999, 12, 31), "9999-12-31"},
      {Date(sys_days(std::chrono::year(10000) / 1 / 2)), "10000-01-02"},
      {Date(sys_days(std::chrono::year(-1) / 12 / 31)), "-001-12-31"},
  };
  for (const auto& [date, text] : dates) EXPECT_EQ(date.to_string(), text);
  const std::pair<const char*, const char*> instants[] = {
      {"2024-03-05T04:07:09Z", "2024-03-05T04:07:09Z"},
      {"2024-03-05T14:07:09.25Z", "2024-03-05T14:07:09.250Z"},
      {"1969-12-31T23:59:59.000001Z", "1969-12-31T23:59:59.000001Z"},
      {"2000-01-01T00:00:00.000000010Z", "2000-01-01T00:00:00.000000010Z"},
      {"2000-01-01T00:00:00.5+01:00", "1999-12-31T23:00:00.500Z"},
  };
  for (const auto& [in, json] : instants) {
    auto t = Timestamp::parse_relaxed(in);
    ASSERT_TRUE(t) << in;
    EXPECT_EQ(t->to_json_string(), json) << in;
    EXPECT_EQ(t->to_stored_string(), std::string(json, std::strlen(json) - 1) + "+00:00") << in;
  }
}

TEST(TimestampRange, StoredReaderRefusesTheSame) {
  std::string err;
  EXPECT_FALSE(Timestamp::parse_stored("2300-01-01T00:00:00+00:00", &err));
  EXPECT_EQ(err, "input is out of range");
  auto last = Timestamp::parse_stored("2262-04-11T23:47:16.854775807+00:00");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->to_stored_string(), "2262-04-11T23:47:16.854775807+00:00");
}

}  // namespace
}  // namespace vk::models
