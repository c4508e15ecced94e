/*
 * Routes each operation to OpenSSL or libargon2 and hands the result back by value or through the
 * caller's buffer. The cipher functions report a failure through library_error, which reads
 * OpenSSL's per-thread error queue and empties it, while the Argon2 functions use the code their
 * library returns. gcm_seal and gcm_open agree on one layout, ciphertext then tag, and both set up
 * the context in the same order: algorithm, nonce length, then key and nonce. base64 and
 * base64_decode share kAlphabet, which the decoder reads through an inverse table built at compile
 * time.
 */
#include "base/crypto.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <climits>
#include <memory>
#include <utility>

namespace vk::base::crypto {
namespace {

argon2_type type_of(Argon2Variant variant) {
  switch (variant) {
    case Argon2Variant::D:
      return Argon2_d;
    case Argon2Variant::I:
      return Argon2_i;
    case Argon2Variant::Id:
      // Leaves the switch so that Argon2id is also the answer for a value outside the enum, and
      // the function returns on every path.
      break;
  }
  return Argon2_id;
}

// Lets CipherCtx free its context on every early return of gcm_seal and gcm_open.
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The library's reason for the failure just seen, else `fallback`; the
// library's queue of errors is left empty either way.
std::string library_error(const char* fallback) {
  // Takes the oldest queued error, the one nearest the cause; clearing the rest keeps them from
  // being reported as the reason for a later, unrelated failure.
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

// The base64 alphabet, and each byte's value in it (-1: not in it).
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_values() {
  // Every entry starts at -1 because 0 is a real value, that of 'A'. The loop below stops at 64,
  // before the terminating NUL of kAlphabet.
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

// A byte as a base64 fault names it.
std::string describe_byte(unsigned char c) {
  // Only visible ASCII is quoted: '*' is shown as itself, while a space gives "byte 0x20" and a
  // newline "byte 0x0a", so the message never holds a raw control byte.
  if (c >= 0x21 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

bool base64_fault(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

// Asking for zero bytes succeeds without a draw. After a failure in a later part, the earlier
// parts of out are already overwritten.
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

// Both parts go into one running hash with nothing between them, so ("ab", "c") and ("a", "bc")
// give the same digest; a caller that must tell them apart puts its own separator or length in.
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
  // Initialised in two steps because the nonce length belongs to the chosen cipher and must be
  // settled before the nonce is read: the first call picks the algorithm, the last supplies key
  // and nonce.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data()) != 1)
    return library_error("cannot set up the cipher");
  int len = 0, tail = 0;
  // An empty plaintext skips the update and leaves len at 0; the final step still produces a tag,
  // so sealing nothing yields exactly kGcmTagSize bytes.
  if (!plain.empty() &&
      EVP_EncryptUpdate(ctx.get(), out, &len, plain.data(), static_cast<int>(plain.size())) != 1)
    return library_error("encryption failed");
  if (EVP_EncryptFinal_ex(ctx.get(), out + len, &tail) != 1)
    return library_error("encryption failed");
  // The tag exists only once the final step has run. GCM does not pad, so the ciphertext is as
  // long as plain and the tag starts right after it.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagSize, out + plain.size()) != 1)
    return library_error("cannot read the tag");
  return std::nullopt;
}

std::optional<std::string> gcm_open(GcmKey key, GcmNonce nonce, std::span<const uint8_t> sealed,
                                    uint8_t* out, bool* authentic) {
  *authentic = false;
  // Needs at least kGcmTagSize bytes in sealed, since the subtraction is unsigned. With 20 bytes,
  // ct_len is 4 and the tag is the 16 bytes from offset 4.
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
  // The expected tag must be in place before the final step, which is where it is compared. Until
  // then the bytes in out are unverified.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                          const_cast<uint8_t*>(tag)) != 1)
    return library_error("cannot set the tag");
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) != 1) {
    // Nothing of an unauthenticated plaintext may be left behind.
    OPENSSL_cleanse(out, ct_len);
    // A tag that does not match is an answer, not a cipher failure: the caller sees nullopt with
    // *authentic still false. The queue is emptied so that no later library_error picks this up.
    ERR_clear_error();
    return std::nullopt;
  }
  *authentic = true;
  return std::nullopt;
}

void wipe(void* p, size_t n) { OPENSSL_cleanse(p, n); }

bool same_secret(std::string_view a, std::string_view b) {
  // Comparing the sizes first also keeps CRYPTO_memcmp from reading past the end of the shorter
  // text.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64(std::string_view bytes) {
  std::string out;
  // Four characters for each group of three bytes, rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte fills two characters, the second padded with four zero bits. "M" (0x4d) gives n =
  // 0x4d0000, then the values 19 and 16, so "TQ==". Two bytes fill three characters, the last with
  // two zero bits.
  if (rest == 1) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t n =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text, std::string* error) {
  if (text.size() % 4 != 0) {
    base64_fault(error, "invalid length " + std::to_string(text.size()) + " (not a multiple of 4)");
    return std::nullopt;
  }
  size_t padding = 0;
  // At most two '=' are taken off here; one further left stays in the data, where its table value
  // is -1. "A===" therefore fails with padding '=' at offset 1.
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const size_t data_end = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int8_t v = kValues[c];
    if (v < 0) {
      base64_fault(
          error, (c == '=' ? std::string("padding '='") : "invalid character " + describe_byte(c)) +
                     " at offset " + std::to_string(i));
      return std::nullopt;
    }
    // Old bits simply shift out of the top of acc; only the lowest `bits` of it are still unread,
    // and never more than 12 are needed.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      // For "QQ==" the values 16 and 16 make acc 1040 with 12 bits: 1040 >> 4 is 65, 'A', and the
      // 4 bits left are zero. "QR==" gives 1041, whose leftover is 1, and is refused below.
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // What is left over must be the zero bits a canonical writer leaves.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    base64_fault(error, "non-zero unused bits in the last character at offset " +
                            std::to_string(data_end - 1));
    return std::nullopt;
  }
  return out;
}

void release_thread_state() { OPENSSL_thread_stop(); }

std::optional<std::string> argon2id_raw(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, std::span<uint8_t> out) {
  // The null pointer and 0 near the end stand for the encoded form, which is not wanted here;
  // argon2id_phc asks for that one and passes null for the raw output.
  const int rc = argon2_hash(cost.passes, cost.memory_kib, cost.lanes, password.data(),
                             password.size(), salt.data(), salt.size(), out.data(), out.size(),
                             nullptr, 0, Argon2_id, ARGON2_VERSION_13);
  if (rc != ARGON2_OK) return std::string(argon2_error_message(rc));
  return std::nullopt;
}

std::optional<std::string> argon2id_phc(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, size_t output_bytes,
                                        std::string* phc) {
  // The length the library computes includes room for the terminating NUL, which is why the string
  // is cut at the first NUL after hashing.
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
  // A string_view need not end in a NUL, so the hash is copied. The leading :: below picks the
  // library's function over this one of the same name.
  const std::string terminated(phc);
  return ::argon2_verify(terminated.c_str(), password.data(), password.size(), type_of(variant)) ==
         ARGON2_OK;
}

}  // namespace vk::base::crypto
