#include "base/crypto.h"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace vk::base::crypto {
namespace {

argon2_type type_of(Argon2Variant variant) {
  switch (variant) {
    case Argon2Variant::D:
      return Argon2_d;
    case Argon2Variant::I:
      return Argon2_i;
    case Argon2Variant::Id:
      break;
  }
  return Argon2_id;
}

}  // namespace

bool fill_random(uint8_t* out, size_t n) {
  // The library takes an int count: a larger request is drawn in parts.
  while (n > 0) {
    const size_t part = n > INT_MAX ? size_t{INT_MAX} : n;
    if (RAND_bytes(out, static_cast<int>(part)) != 1) return false;
    out += part;
    n -= part;
  }
  return true;
}

Sha256 sha256(std::string_view first, std::string_view second) {
  Sha256 digest{};
  unsigned int n = 0;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx.get(), first.data(), first.size());
  EVP_DigestUpdate(ctx.get(), second.data(), second.size());
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &n);
  return digest;
}

std::optional<std::string> argon2id_raw(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, std::span<uint8_t> out) {
  const int rc = argon2_hash(cost.passes, cost.memory_kib, cost.lanes, password.data(),
                             password.size(), salt.data(), salt.size(), out.data(), out.size(),
                             nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::string(argon2_error_message(rc));
  return std::nullopt;
}

std::optional<std::string> argon2id_phc(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, size_t output_bytes,
                                        std::string* phc) {
  std::string encoded(argon2_encodedlen(cost.passes, cost.memory_kib, cost.lanes,
                                        static_cast<uint32_t>(salt.size()),
                                        static_cast<uint32_t>(output_bytes), Argon2_id),
                      '\0');
  const int rc = argon2_hash(cost.passes, cost.memory_kib, cost.lanes, password.data(),
                             password.size(), salt.data(), salt.size(), nullptr, output_bytes,
                             encoded.data(), encoded.size(), Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::string(argon2_error_message(rc));
  encoded.resize(encoded.find('\0'));
  *phc = std::move(encoded);
  return std::nullopt;
}

bool argon2_verify(Argon2Variant variant, std::string_view phc, std::string_view password) {
  // The library reads a C string: an inner NUL would cut the hash short.
  if (phc.find('\0') != std::string_view::npos) return false;
  const std::string terminated(phc);
  return ::argon2_verify(terminated.c_str(), password.data(), password.size(), type_of(variant)) ==
         ARGON2_OK;
}

}  // namespace vk::base::crypto
