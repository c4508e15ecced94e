/*
 * Checks the guarded JSON parser and the depth measure for values already in memory. Both accept
 * 128 levels and refuse 129, counting arrays and objects alike. The parser is also checked
 * together with the Decimal decoder, since it must hand over number literals without losing
 * digits, and its stricter variant is checked for refusing repeated keys.
 */
#include "models/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::models {
namespace {

// Builds brackets around nothing: nested(2) gives "[[]]", which is two levels.
std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonDepth, TextsNestedPastTheLimitAreRefusedWhileParsing) {
  EXPECT_NO_THROW(parse_json_limited(nested(128)));
  // The object is a level of its own, so 1 + 127 reaches the limit exactly; with 128 arrays
  // inside, the next loop expects a refusal.
  EXPECT_NO_THROW(parse_json_limited(R"({"a":)" + nested(127) + "}"));
  for (const std::string& text : {nested(129), R"({"a":)" + nested(128) + "}", nested(100000)}) {
    try {
      parse_json_limited(text);
      ADD_FAILURE() << "accepted " << text.size() << " bytes";
    } catch (const DecodeError& e) {
      EXPECT_STREQ(e.what(), "the JSON nests deeper than 128 levels");
    }
  }
  // The library's own failures keep their form.
  EXPECT_THROW(parse_json_limited("[1,"), Json::exception);
}

// A money amount sent as a JSON number reads as its literal's text would:
// the same value, or the same refusal.
TEST(JsonDepth, ANumberADoubleWouldChangeIsReadAsItsLiteral) {
  struct Case {
    const char* literal;
    const char* amount;  // nullptr: refused
  } cases[] = {
      {"123456789.123456789", "123456789.123456789"},
      {"0.1", "0.1"},
      {"12.50", "12.5"},  // the double holds the value: it stays a number
      {"1.005", "1.005"},
      {"-0.30000000000000000001", "-0.30000000000000000001"},
      {"1e2", "100"},
      {"2.5E-3", "0.0025"},
      {"7", "7"},
      {"1e40", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    const Json number = parse_json_limited(std::string(R"({"amount":)") + c.literal + "}");
    const Json text = Json{{"amount", c.literal}};
    // A refused amount must fail in both forms with one message. The check for an empty text
    // catches the case where neither form threw, which would otherwise compare equal.
    if (c.amount == nullptr) {
      std::string by_number, by_text;
      try {
        Kind<Decimal>::decode(number["amount"]);
      } catch (const DecodeError& e) {
        by_number = e.what();
      }
      try {
        Kind<Decimal>::decode(text["amount"]);
      } catch (const DecodeError& e) {
        by_text = e.what();
      }
      EXPECT_FALSE(by_number.empty());
      EXPECT_EQ(by_number, by_text);
      continue;
    }
    EXPECT_EQ(Kind<Decimal>::decode(number["amount"]).to_string(), c.amount);
  }
  // Numbers that are not money keep their kind where a double holds them.
  EXPECT_TRUE(parse_json_limited("[0.25]")[0].is_number_float());
  EXPECT_TRUE(parse_json_limited("[3]")[0].is_number_integer());
}

TEST(JsonDepth, RepeatedKeysAreRefusedOnlyWhereAsked) {
  EXPECT_EQ(parse_json_limited(R"({"a":1,"a":2})")["a"], 2);
  // The key b appears three times here, but in three different objects, so nothing is repeated.
  EXPECT_EQ(parse_json_limited_unique(R"({"a":{"b":1},"b":[{"b":2}]})")["b"][0]["b"], 2);
  try {
    parse_json_limited_unique(R"({"a":[{"k":1,"k":2}]})");
    ADD_FAILURE() << "accepted a repeated key";
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), "duplicate field `k`");
  }
}

TEST(JsonDepth, ValuesInMemoryAreMeasuredWithoutRecursion) {
  EXPECT_FALSE(nests_too_deep(Json::parse(nested(128))));
  EXPECT_TRUE(nests_too_deep(Json::parse(nested(129))));
  EXPECT_FALSE(nests_too_deep(Json("text")));
  // Each round adds an object and an array inside the innermost array, so 200 rounds make 1 + 2 *
  // 200 = 401 levels without any text being parsed. The pointer stays good because an array is not
  // touched again once the loop has moved into it.
  Json deep = Json::array();
  Json* inner = &deep;
  for (int i = 0; i < 200; ++i) {
    inner->push_back(Json::object({{"k", Json::array()}}));
    inner = &(*inner)[0]["k"];
  }
  EXPECT_TRUE(nests_too_deep(deep));
}

}  // namespace
}  // namespace vk::models
