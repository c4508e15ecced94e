#include "net/base64.h"

#include <gtest/gtest.h>

namespace vk::net::base64 {
namespace {

TEST(Base64, EncodesWithPaddingAndReadsBackEveryLength) {
  const struct {
    std::string bytes, text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {std::string("\xfb\xff\0", 3), "+/8A"}};
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.bytes), c.text);
    EXPECT_EQ(decode(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, RefusesEveryTextThatIsNotTheCanonicalEncoding) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Zg=", "invalid length 3 (not a multiple of 4)"},
      {"Zg", "invalid length 2 (not a multiple of 4)"},
      {"Zh==", "non-zero unused bits in the last character at offset 1"},
      {"Zm9=", "non-zero unused bits in the last character at offset 2"},
      {"Z===", "padding '=' at offset 1"},
      {"Zg==Zm8=", "padding '=' at offset 2"},
      {"Zm 9", "invalid character byte 0x20 at offset 2"},
      {"Zm9v\n", "invalid length 5 (not a multiple of 4)"},
      {"Zm-_", "invalid character '-' at offset 2"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(decode(c.text, &error), std::nullopt) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
}  // namespace vk::net::base64
