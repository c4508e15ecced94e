#include "boundary/password_hash.h"

#include <argon2.h>

#include <atomic>
#include <exception>
#include <optional>

#include "boundary/people_refusals.h"
#include "models/record_id.h"

namespace vk::boundary {
namespace {

constexpr uint32_t kMemoryKiB = 19456;
constexpr uint32_t kIterations = 2;
constexpr uint32_t kLanes = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kOutputBytes = 32;

std::atomic<uint64_t> g_runs{0};

std::optional<argon2_type> variant_of(std::string_view phc) {
  if (phc.starts_with("$argon2id$")) return Argon2_id;
  if (phc.starts_with("$argon2i$")) return Argon2_i;
  if (phc.starts_with("$argon2d$")) return Argon2_d;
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
  std::string encoded(
      argon2_encodedlen(kIterations, kMemoryKiB, kLanes, kSaltBytes, kOutputBytes, Argon2_id),
      '\0');
  g_runs.fetch_add(1, std::memory_order_relaxed);
  int rc = argon2_hash(kIterations, kMemoryKiB, kLanes, password.data(), password.size(), salt,
                       sizeof salt, nullptr, kOutputBytes, encoded.data(), encoded.size(),
                       Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) throw people::unsecured(argon2_error_message(rc));
  encoded.resize(encoded.find('\0'));
  return encoded;
}

bool verify_password(std::string_view phc, std::string_view password) noexcept {
  auto variant = variant_of(phc);
  if (!variant) return false;
  try {
    // The library reads a C string: an inner NUL would cut the hash short.
    if (phc.find('\0') != std::string_view::npos) return false;
    std::string terminated(phc);
    g_runs.fetch_add(1, std::memory_order_relaxed);
    return argon2_verify(terminated.c_str(), password.data(), password.size(), *variant) ==
           ARGON2_OK;
  } catch (...) {
    return false;
  }
}

uint64_t argon2_runs() noexcept { return g_runs.load(std::memory_order_relaxed); }

}  // namespace vk::boundary
