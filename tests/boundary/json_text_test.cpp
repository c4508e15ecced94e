/*
 * Checks that request text is accepted up to the nesting limit and refused beyond it.
 */
#include "boundary/json_text.h"

#include <gtest/gtest.h>

#include <string>

#include "boundary/request.h"

namespace vk::boundary {
namespace {

TEST(JsonText, RequestsNestedPastTheLimitAreRefusedBeforeAnythingIsBuilt) {
  auto args = [](int levels) {
    return R"({"command":"get_accounts","args":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  // The envelope itself is one level: args may nest 127 more.
  EXPECT_NO_THROW(Request::from_text(args(127)));
  // With the envelope, 128 is one level too many; 100000 shows that extreme depth gets the same
  // error.
  for (int levels : {128, 100000}) {
    try {
      Request::from_text(args(levels));
      ADD_FAILURE() << levels << " levels accepted";
    } catch (const models::DecodeError& e) {
      EXPECT_STREQ(e.what(), "the JSON nests deeper than 128 levels");
    }
  }
}

}  // namespace
}  // namespace vk::boundary
