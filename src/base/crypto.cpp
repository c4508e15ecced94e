#include "base/crypto.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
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

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The library's reason for the failure just seen, else `fallback`; the
// library's queue of errors is left empty either way.
std::string library_error(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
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

std::optional<std::string> gcm_seal(GcmKey key, GcmNonce nonce, std::span<const uint8_t> plain,
                                    uint8_t* out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return library_error("cannot create cipher context");
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return library_error("cannot set up the cipher");
  int len = 0, tail = 0;
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), out, &len, plain.data(), static_cast<int>(plain.size())) != 1)
    return library_error("encryption failed");
  if (EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) != 1)
    return library_error("encryption failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, out + plain.size()) != 1)
    return library_error("cannot read the tag");
  return std::nullopt;
}

std::optional<std::string> gcm_open(GcmKey key, GcmNonce nonce, std::span<const uint8_t> sealed,
                                    uint8_t* out, bool* authentic) {
  *authentic = false;
  const size_t ct_len = sealed.size() - kGcmTagSize;
  const uint8_t* tag = sealed.data() + ct_len;
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return library_error("cannot create cipher context");
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return library_error("cannot set up the cipher");
  int len = 0;
  if (ct_len > 0 &&
      EVP_DecryptUpdate(ctx.get(), out, &len, sealed.data(), static_cast<int>(ct_len)) != 1)
    return library_error("decryption failed");
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                          const_cast<uint8_t*>(tag)) != 1)
    return library_error("cannot set the tag");
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) != 1) {
    // Nothing of an unauthenticated plaintext may be left behind.
    OPENSSL_cleanse(out, ct_len);
    ERR_clear_error();
    return std::nullopt;
  }
  *authentic = true;
  return std::nullopt;
}

void wipe(void* p, size_t n) { OPENSSL_cleanse(p, n); }

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

void release_thread_state() { OPENSSL_thread_stop(); }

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
