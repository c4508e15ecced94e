// Helpers shared by the record tests: a fixed clock, JSON in and out, and the
// text of a refused decoding.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "models/date.h"
#include "models/decimal.h"
#include "models/record_codec.h"
#include "models/timestamp.h"

namespace vk::models::testing {

inline Timestamp ts(std::string_view text) { return *Timestamp::parse_relaxed(text); }
inline Date day(std::string_view text) { return *Date::parse(text); }
inline Decimal dec(std::string_view text) { return *Decimal::parse(text); }

// Every constructor in these tests reads this instant.
constexpr const char* kNow = "2024-03-05T14:07:09.250Z";

class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    Timestamp::set_clock([] { return ts(kNow); });
  }
  void TearDown() override { Timestamp::set_clock({}); }
};

template <class R>
R from_json(std::string_view text) {
  return decode<R>(Json::parse(text));
}

template <class R>
std::string to_json(const R& r) {
  return encode(r).dump();
}

// The decoder's message, or "decoded" when the text was accepted.
template <class R>
std::string refusal(std::string_view text) {
  try {
    (void)decode<R>(Json::parse(text));
  } catch (const DecodeError& e) {
    return e.what();
  }
  return "decoded";
}

}  // namespace vk::models::testing
