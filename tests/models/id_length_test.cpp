/*
 * Checks that the search for an overlong id walks nested objects and arrays, returns the key
 * holding the first id past 200 characters, and leaves other long texts alone.
 */
#include "models/id_length.h"

#include <gtest/gtest.h>

#include <string>

namespace vk::models {
namespace {

TEST(IdLength, TheFirstOverlongIdIsFoundWhereverItStands) {
  const std::string ok(200, 'a');
  const std::string long_id(201, 'a');
  // Each character takes two bytes, so this id is 400 bytes long and still passes: the limit
  // counts characters.
  std::string umlauts;
  for (int i = 0; i < 200; ++i) umlauts += "\xc3\xa4";
  struct Case {
    const char* name;
    Json value;
    std::optional<std::string> found;
  } cases[] = {
      {"short ids", Json{{"id", ok}, {"accountId", ok}, {"request", {{"category_id", ok}}}},
       std::nullopt},
      {"200 two-byte characters", Json{{"id", umlauts}}, std::nullopt},
      {"top-level id", Json{{"id", long_id}}, "id"},
      {"camelCase key", Json{{"accountId", long_id}}, "accountId"},
      {"inside a request", Json{{"request", {{"name", "x"}, {"parent_id", long_id}}}}, "parent_id"},
      {"an id list", Json{{"transactionIds", Json::array({ok, long_id})}}, "transactionIds"},
      {"records in an array", Json{{"rows", Json::array({Json{{"id", long_id}}})}}, "id"},
      {"other texts may be long", Json{{"description", long_id}, {"valid", long_id}}, std::nullopt},
      {"a long string at the top", Json(long_id), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_overlong_id(c.value), c.found) << c.name;
  // A bare string has no key to judge it by, so it is measured when the caller supplies a name.
  EXPECT_EQ(find_overlong_id(Json(long_id), "recordId"), "recordId");
}

}  // namespace
}  // namespace vk::models
