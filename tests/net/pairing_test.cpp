/*
 * Checks the pairing secrets: short codes drawn from a random source, the proof that ties a typed
 * code to a certificate, the window that counts wrong tries and expires, and device tokens with
 * their hash. The time is passed in as a value, so no test sleeps. An attempt hands back the
 * window to go on with, or none once it is matched, spent or expired.
 */
#include "net/pairing.h"

#include <gtest/gtest.h>

#include <set>

#include "models/record_id.h"

namespace vk::net::pairing {
namespace {

using namespace std::chrono_literals;

TEST(PairingCodes, AreEightCharactersOfTheAlphabetFromTheRandomSource) {
  // Bytes 0..255 in turn: each maps by its low five bits.
  uint8_t next = 0;
  models::set_random_source([&](uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = next++;
  });
  EXPECT_EQ(generate_code(), "ABCDEFGH");
  next = 24;
  EXPECT_EQ(generate_code(), "23456789");
  next = 0xE0;  // high bits are ignored
  EXPECT_EQ(generate_code(), "ABCDEFGH");
  // The source set above refers to the local next, so it must not stay in place past this test.
  // From here on the bytes are unknown, and just length and alphabet can be checked.
  models::set_random_source(nullptr);

  const std::string code = generate_code();
  EXPECT_EQ(code.size(), 8u);
  EXPECT_EQ(code.find_first_not_of(kAlphabet), std::string::npos);
}

TEST(PairingProofs, BindTheNormalisedCodeToTheCertificate) {
  const std::string cert = "\x30\x82 certificate bytes";
  const std::string shown = pairing_proof("K7M2QX9P", cert);
  EXPECT_EQ(shown.size(), 64u);
  for (const char* typed : {"k7m2qx9p", "K7M2 QX9P", "K7M2-QX9P", " k7m2-qx9p\n"})
    EXPECT_EQ(pairing_proof(typed, cert), shown) << typed;
  EXPECT_NE(pairing_proof("K7M2QX9P", cert + "other"), shown);
  // SHA-256 of the normalised code's bytes then the DER.
  EXPECT_EQ(pairing_proof("ab", ""),
            "38164fbd17603d73f696b8b4d72664d735bb6a7c88577687fd2ae33fd6964153");
}

TEST(PairingWindows, CountDownFiveTriesThenClose) {
  const std::string cert = "cert";
  const Clock::time_point opened{};
  PairingWindow w{"K7M2QX9P", opened, kTries};
  for (uint32_t left : {4u, 3u, 2u, 1u}) {
    Attempt a = attempt_pairing(w, "wrong", cert, opened + 1s);
    ASSERT_EQ(a.outcome, Outcome::Mismatch);
    EXPECT_EQ(a.tries_left, left);
    ASSERT_TRUE(a.keep);
    EXPECT_EQ(a.keep->code, w.code);
    // The remaining count lives in the returned window, so the caller has to carry it forward;
    // trying again with the old w would not count down.
    w = *a.keep;
  }
  Attempt last = attempt_pairing(w, "wrong", cert, opened + 1s);
  EXPECT_EQ(last.outcome, Outcome::Closed);
  EXPECT_FALSE(last.keep);
}

TEST(PairingWindows, MatchOnceAndExpireAtThreeHundredSeconds) {
  const std::string cert = "cert";
  const Clock::time_point opened{};
  const PairingWindow w{"K7M2QX9P", opened, kTries};
  const std::string proof = pairing_proof("k7m2-qx9p", cert);

  Attempt ok = attempt_pairing(w, proof, cert, opened + 299s);
  EXPECT_EQ(ok.outcome, Outcome::Match);
  EXPECT_FALSE(ok.keep);
  // A match leaves w itself open by the clock. What ends its use is the empty keep, which gives
  // the caller no window to go on with.
  EXPECT_TRUE(is_open(w, opened + 299s));

  EXPECT_FALSE(is_open(w, opened + 300s));
  Attempt late = attempt_pairing(w, proof, cert, opened + 300s);
  EXPECT_EQ(late.outcome, Outcome::Closed);
  EXPECT_FALSE(late.keep);
}

TEST(DeviceTokens, AreSixtyFourHexDigitsKeptOnlyAsTheHashOfTheirText) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string t = generate_device_token();
    EXPECT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(t);
  }
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(token_hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace vk::net::pairing
