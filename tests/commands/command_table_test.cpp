// Arguments the dispatcher refuses before a command runs: ids past the
// length limit and values nested past the depth limit.
#include <gtest/gtest.h>

#include <string>

#include "money_support.h"

namespace vk::commands {
namespace {

using testing::Budget;
using testing::Json;

TEST(CommandTableArguments, OverlongIdsAndDeepValuesAreRefusedByKey) {
  Budget b;
  Json deep = Json::array();
  Json* inner = &deep;
  for (int i = 0; i < 128; ++i) {
    inner->push_back(Json::array());
    inner = &(*inner)[0];
  }
  struct Case {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"get_account",
       {{"id", std::string(201, 'x')}},
       "invalid args `id` for command `get_account`: That record id is too long: at most 200 "
       "characters are allowed."},
      {"create_transaction",
       {{"request",
         {{"account_id", std::string(10000, 'x')},
          {"transaction_type", "income"},
          {"amount", "1"},
          {"date", "2024-01-01"},
          {"description", "d"}}}},
       "invalid args `request` for command `create_transaction`: That record id is too long: at "
       "most 200 characters are allowed."},
      {"get_account",
       {{"id", deep}},
       "invalid args `id` for command `get_account`: the JSON nests deeper than 128 levels"},
  };
  for (const auto& c : cases) EXPECT_EQ(b.err(c.command, c.args), c.error) << c.command;
  // 200 characters are an id like any other: not found, but read.
  EXPECT_EQ(b.err("get_account", {{"id", std::string(200, 'x')}}), "Record not found");
}

}  // namespace
}  // namespace vk::commands
