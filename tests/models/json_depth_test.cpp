#include "models/json_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::models {
namespace {

std::string nested(int levels, char open = '[', char close = ']') {
  return std::string(levels, open) + std::string(levels, close);
}

TEST(JsonDepth, TextsNestedPastTheLimitAreRefusedWhileParsing) {
  EXPECT_NO_THROW(parse_json_limited(nested(128)));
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

TEST(JsonDepth, ValuesInMemoryAreMeasuredWithoutRecursion) {
  EXPECT_FALSE(nests_too_deep(Json::parse(nested(128))));
  EXPECT_TRUE(nests_too_deep(Json::parse(nested(129))));
  EXPECT_FALSE(nests_too_deep(Json("text")));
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
