// The one UTF-8 judge: what is well formed, where the well-formed prefix
// ends, what the lossy reading replaces, and the lower-caser's fast path.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vk::base {
namespace {

struct Case {
  const char* what;
  std::string bytes;
  size_t valid_prefix;  // == bytes.size() when it is well formed
  std::string lossy;
};

const std::string kFFFD = "\xEF\xBF\xBD";

TEST(Utf8, JudgesWellFormedTextByTheStandard) {
  const Case cases[] = {
      {"empty", "", 0, ""},
      {"ASCII longer than a word", "plain text of thirty-odd bytes", 30,
       "plain text of thirty-odd bytes"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 9,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"NUL is a character", std::string("a\0b", 3), 3, std::string("a\0b", 3)},
      {"overlong slash", "ab\xC0\xAF", 2, "ab" + kFFFD + kFFFD},
      {"overlong three bytes", "\xE0\x80\xAF", 0, kFFFD + kFFFD + kFFFD},
      {"surrogate", "x\xED\xA0\x80y", 1, "x" + kFFFD + kFFFD + kFFFD + "y"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, kFFFD + kFFFD + kFFFD + kFFFD},
      {"lone continuation", "abcdefgh\x80", 8, "abcdefgh" + kFFFD},
      {"cut after its lead", "caf\xC3", 3, "caf" + kFFFD},
      // A truncated sequence is one maximal subpart: one replacement.
      {"three-byte sequence cut short", "\xE2\x82z", 0, kFFFD + "z"},
      {"four-byte sequence cut short", "\xF0\x9F\x98", 0, kFFFD},
      {"bad byte after good text", "\xC3\xA9\xFF\xC3\xA9", 2, "\xC3\xA9" + kFFFD + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid_prefix == c.bytes.size());
    EXPECT_EQ(valid_utf8_prefix(c.bytes), c.valid_prefix);
    EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
  }
}

TEST(Utf8, SequenceLengthLooksOnlyAtTheSequence) {
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC3";
  EXPECT_EQ(utf8_sequence_length(s, 1), 2u);
  EXPECT_EQ(utf8_sequence_length(s, 3), 3u);
  EXPECT_EQ(utf8_sequence_length(s, 6), 4u);
  EXPECT_EQ(utf8_sequence_length(s, 2), 0u);   // a continuation byte
  EXPECT_EQ(utf8_sequence_length(s, 10), 0u);  // a lead at the end
}

TEST(Utf8, AppendsEachCodePointInItsShortestForm) {
  const struct {
    char32_t cp;
    const char* bytes;
  } cases[] = {
      {U'\0', "\0"},
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    append_utf8(out, c.cp);
    const std::string want = std::string("x") + (c.cp == 0 ? std::string(1, '\0') : c.bytes);
    EXPECT_EQ(out, want) << static_cast<uint32_t>(c.cp);
    EXPECT_TRUE(is_valid_utf8(out)) << static_cast<uint32_t>(c.cp);
  }
}

// The ASCII fast path must give what the full mapping gives: each ASCII
// byte is lower-cased once alone (the fast path) and once beside a letter
// that sends the text through ICU.
TEST(Utf8, LowerCasingAsciiAloneAgreesWithTheFullMapping) {
  for (int c = 0; c < 0x80; ++c) {
    const std::string ascii(1, static_cast<char>(c));
    const std::string expected =
        c >= 'A' && c <= 'Z' ? std::string(1, static_cast<char>(c + 32)) : ascii;
    EXPECT_EQ(full_lower_case(ascii), expected) << c;
    EXPECT_EQ(full_lower_case(ascii + "\xC3\x89"), expected + "\xC3\xA9") << c;
  }
}

}  // namespace
}  // namespace vk::base
