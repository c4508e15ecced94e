/*
 * Makes the random codes and tokens of pairing, derives proofs from them and judges a joining
 * computer's attempt. Both sides compute a proof from the normalised code and the certificate, so
 * they must normalise alike. The functions keep no state: the caller holds the PairingWindow,
 * passes it in and stores what comes back.
 */
#include "net/pairing.h"

#include <array>

#include "base/crypto.h"
#include "models/record_id.h"

namespace vk::net::pairing {
namespace {

std::string hex(const uint8_t* bytes, size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first: 0x3f becomes "3f".
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

std::string sha256_hex(std::string_view a, std::string_view b = {}) {
  const base::crypto::Sha256 digest = base::crypto::sha256(a, b);
  return hex(digest.data(), digest.size());
}

}  // namespace

std::string generate_code() {
  std::array<uint8_t, 8> bytes{};
  models::random_bytes(bytes.data(), bytes.size());
  std::string code;
  // 32 characters: the low 5 bits make each one equally likely.
  for (uint8_t b : bytes) code += kAlphabet[b & 31];
  return code;
}

std::string normalise_code(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    // Plain ASCII ranges, independent of the locale: "ab-c 2" becomes "ABC2".
    if (c >= 'a' && c <= 'z')
      out += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out += c;
  }
  return out;
}

std::string pairing_proof(std::string_view code, std::string_view certificate_der) {
  return sha256_hex(normalise_code(code), certificate_der);
}

std::string host_proof(std::string_view code, std::string_view certificate_der) {
  return sha256_hex("host" + normalise_code(code), certificate_der);
}

bool is_open(const PairingWindow& window, Clock::time_point now) {
  // The bound is strict: at exactly 300 seconds the window is closed.
  return now - window.opened < kWindowLength;
}

// The window comes back only in a Mismatch, so a match or the last wrong try uses up the code.
// From 5 tries, four wrong proofs leave 4, 3, 2 and 1; the fifth returns Closed.
Attempt attempt_pairing(PairingWindow window, std::string_view proof,
                        std::string_view certificate_der, Clock::time_point now) {
  if (!is_open(window, now)) return {Outcome::Closed, 0, std::nullopt};
  const std::string expected = pairing_proof(window.code, certificate_der);
  if (base::crypto::same_secret(expected, proof)) return {Outcome::Match, 0, std::nullopt};
  if (window.tries > 1) {
    --window.tries;
    const uint32_t left = window.tries;
    return {Outcome::Mismatch, left, std::move(window)};
  }
  return {Outcome::Closed, 0, std::nullopt};
}

std::string generate_device_token() {
  std::array<uint8_t, 32> bytes{};
  models::random_bytes(bytes.data(), bytes.size());
  return hex(bytes.data(), bytes.size());
}

std::string token_hash(std::string_view token) { return sha256_hex(token); }

}  // namespace vk::net::pairing
