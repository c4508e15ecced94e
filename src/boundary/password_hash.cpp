/*
 * Hashing draws a salt, then derives and encodes in one call; verifying picks the variant from the
 * string's prefix and hands the whole string on for the comparison. Both add to g_runs just before
 * deriving, so a derivation that fails is counted too.
 */
#include "boundary/password_hash.h"

#include <atomic>
#include <exception>
#include <optional>

#include "base/crypto.h"
#include "boundary/people_refusals.h"
#include "models/record_id.h"

namespace vk::boundary {
namespace {

using base::crypto::Argon2Variant;

constexpr base::crypto::Argon2Cost kCost{.passes = 2, .memory_kib = 19456, .lanes = 1};
constexpr size_t kSaltBytes = 16;
constexpr size_t kOutputBytes = 32;

std::atomic<uint64_t> g_runs{0};

// The closing dollar sign is part of each prefix, so "$argon2id$" cannot match the "$argon2i$"
// test and the order of the tests does not matter.
std::optional<Argon2Variant> variant_of(std::string_view phc) {
  if (phc.starts_with("$argon2id$")) return Argon2Variant::Id;
  if (phc.starts_with("$argon2i$")) return Argon2Variant::I;
  if (phc.starts_with("$argon2d$")) return Argon2Variant::D;
  return std::nullopt;
}

}  // namespace

std::string hash_password(std::string_view password) {
  uint8_t salt[kSaltBytes];
  try {
    models::random_bytes(salt, sizeof salt);
  } catch (const std::exception& e) {
    throw people::unsecured(e.what());
  }
  std::string encoded;
  g_runs.fetch_add(1, std::memory_order_relaxed);
  if (auto failure = base::crypto::argon2id_phc(kCost, password, salt, kOutputBytes, &encoded))
    throw people::unsecured(*failure);
  return encoded;
}

bool verify_password(std::string_view phc, std::string_view password) noexcept {
  auto variant = variant_of(phc);
  // An unknown prefix, or an empty string, ends here without a derivation or a count.
  if (!variant) return false;
  try {
    // A hash that cannot be read whole costs no derivation.
    if (phc.find('\0') != std::string_view::npos) return false;
    g_runs.fetch_add(1, std::memory_order_relaxed);
    return base::crypto::argon2_verify(*variant, phc, password);
  } catch (...) {
    return false;
  }
}

uint64_t argon2_runs() noexcept { return g_runs.load(std::memory_order_relaxed); }

}  // namespace vk::boundary
