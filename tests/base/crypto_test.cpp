// The crypto seam's promises that its callers rely on: the standard base64
// of the interface's fetched bodies and the stored identity, read back only
// in its canonical form, and AES-256-GCM that gives back only
// what its tag vouches for.
#include "base/crypto.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace vk::base::crypto {
namespace {

// The lengths from zero to six cover each padding case twice, and the last row gives the digits
// "/" and "+" (63 and 62), where the URL alphabet differs. Its bytes also hold a NUL, so the
// length must come from the string and not from a terminator.
TEST(Crypto, Base64IsTheStandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << text;
}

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
  // Each row is checked in both directions, so the decoder must also return the NUL byte that ends
  // the last row.
  for (const auto& c : cases) {
    EXPECT_EQ(base64(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
  }
}

// Each row breaks one rule and pins the exact message with its offset. In "Zh==" the "h" is 33,
// binary 100001, but one byte needs just its top two bits; the low four must be zero, as in
// "Zg==". In "Zm9=" the "9" is 61, binary 111101, whose low two bits must be zero, as in "Zm8=".
// Padding may stand only at the end of the whole text, so two encodings joined together are
// refused.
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
    EXPECT_EQ(base64_decode(c.text, &error), std::nullopt) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Seals a six-byte text before each test under a fixed key and nonce. The output buffer needs room
// for the ciphertext, which is as long as the text, and kGcmTagSize bytes of tag after it.
struct Gcm : ::testing::Test {
  std::array<uint8_t, 32> key{};
  std::array<uint8_t, 12> nonce{};
  std::vector<uint8_t> plain{'b', 'u', 'd', 'g', 'e', 't'};
  std::vector<uint8_t> sealed = std::vector<uint8_t>(plain.size() + kGcmTagSize);
  void SetUp() override {
    key.fill(7);
    nonce.fill(3);
    ASSERT_EQ(gcm_seal(key, nonce, plain, sealed.data()), std::nullopt);
  }
};

TEST_F(Gcm, OpensWhatItSealed) {
  // The first six bytes are the ciphertext and must not be the text itself.
  EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 6), plain);
  std::vector<uint8_t> out(plain.size());
  // Starts as false, so the check below shows that gcm_open set it.
  bool authentic = false;
  EXPECT_EQ(gcm_open(key, nonce, sealed, out.data(), &authentic), std::nullopt);
  EXPECT_TRUE(authentic);
  EXPECT_EQ(out, plain);
}

TEST_F(Gcm, RefusesAChangedByteKeyOrNonceAndLeavesNothingOfThePlaintext) {
  auto other_key = key;
  other_key[0] ^= 1;
  auto other_nonce = nonce;
  other_nonce[11] ^= 1;
  // Works on a copy, so the fixture's sealed bytes stay good for the other rows; flipping one bit
  // is enough to break the tag.
  auto flipped = [&](size_t at) {
    auto copy = sealed;
    copy[at] ^= 0x80;
    return copy;
  };
  const struct {
    const char* what;
    std::array<uint8_t, 32> key;
    std::array<uint8_t, 12> nonce;
    std::vector<uint8_t> sealed;
  } cases[] = {
      {"ciphertext byte", key, nonce, flipped(0)},
      {"tag byte", key, nonce, flipped(sealed.size() - 1)},
      {"key", other_key, nonce, sealed},
      {"nonce", key, other_nonce, sealed},
  };
  for (const auto& c : cases) {
    // Filled with 0xaa so that the zeros expected below must have been written by gcm_open rather
    // than left from the start.
    std::vector<uint8_t> out(plain.size(), 0xaa);
    bool authentic = true;
    // A tag that does not match is no error in the return value: the call gives nullopt and
    // reports the refusal through authentic alone, so a caller has to look at both.
    EXPECT_EQ(gcm_open(c.key, c.nonce, c.sealed, out.data(), &authentic), std::nullopt) << c.what;
    EXPECT_FALSE(authentic) << c.what;
    EXPECT_EQ(out, std::vector<uint8_t>(plain.size(), 0)) << c.what;
  }
}

}  // namespace
}  // namespace vk::base::crypto
