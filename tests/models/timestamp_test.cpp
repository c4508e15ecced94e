#include "models/timestamp.h"

#include <gtest/gtest.h>

#include <string>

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
