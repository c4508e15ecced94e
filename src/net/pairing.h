// Pairing: the code a hosting computer shows, the proof a joining computer
// sends back, and the window in which the host accepts one.
//
// A code is 8 characters of "ABCDEFGHJKLMNPQRSTUVWXYZ23456789" drawn from the
// secure random source. The proof is the lower-case hex SHA-256 of the
// normalised code (ASCII letters upper-cased and digits kept, everything else
// dropped) followed by the host certificate's DER, so a proof made for one
// host is worthless for another. A window lives 300 seconds on the monotonic
// clock and allows 5 tries; proofs are compared in constant time.
//
// Device tokens (and watch tickets) are 64 lower-case hex digits of 32
// random bytes; the host keeps only token_hash, the hex SHA-256 of the
// token's text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk::net::pairing {

using Clock = std::chrono::steady_clock;
inline constexpr std::chrono::seconds kWindowLength{300};
inline constexpr uint32_t kTries = 5;
inline constexpr const char* kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

struct PairingWindow {
  std::string code;
  Clock::time_point opened;
  uint32_t tries = kTries;
};

std::string generate_code();
std::string normalise_code(std::string_view typed);
std::string pairing_proof(std::string_view code, std::string_view certificate_der);
// The host's answer in kind: the hex SHA-256 of "host", the normalised code
// and the certificate's DER, so the joining computer can tell that the host
// it reached knew the code and not only the certificate.
std::string host_proof(std::string_view code, std::string_view certificate_der);

enum class Outcome { Match, Mismatch, Closed };
struct Attempt {
  Outcome outcome;
  uint32_t tries_left = 0;            // for Mismatch
  std::optional<PairingWindow> keep;  // the window to put back, if any
};
Attempt attempt_pairing(PairingWindow window, std::string_view proof,
                        std::string_view certificate_der, Clock::time_point now);

// Whether a window opened then is still open now.
bool is_open(const PairingWindow& window, Clock::time_point now);

std::string generate_device_token();
std::string token_hash(std::string_view token);

}  // namespace vk::net::pairing
