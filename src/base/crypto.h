// Crypto: the one seam to the cryptographic libraries for what is not TLS:
// secure random bytes, SHA-256, AES-256-GCM, Argon2 (the password hash in
// its PHC string form, and the raw derivation of a key from a password), the
// wiping of secrets, base64 and the library's per-thread state. TLS itself
// (sessions, certificates, their keys and signatures) stays in the sharing
// layer's tls.h and identity.h.
//
// As in file.h, nothing here throws for a failure of the library: each call
// answers it, with the library's own text where it has one, and the caller
// turns it into its own module's error with that module's sentence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vk::base::crypto {

// Fills out with n bytes from the secure random source: false when the
// source fails (out is then not to be used).
bool fill_random(uint8_t* out, size_t n);

using Sha256 = std::array<uint8_t, 32>;

// The SHA-256 digest of `first` followed by `second`.
Sha256 sha256(std::string_view first, std::string_view second = {});

// AES-256-GCM with a 12-byte nonce, a 16-byte tag and no associated data.
using GcmKey = std::span<const uint8_t, 32>;
using GcmNonce = std::span<const uint8_t, 12>;
inline constexpr size_t kGcmTagSize = 16;

// Encrypts plain under the key and the nonce: out, plain.size() +
// kGcmTagSize bytes, receives the ciphertext and then the tag. plain holds
// at most INT_MAX bytes. nullopt, or the library's reason (the failed step's
// `what` when the library gives none; out is then not to be used).
std::optional<std::string> gcm_seal(GcmKey key, GcmNonce nonce, std::span<const uint8_t> plain,
                                    uint8_t* out);

// Decrypts ciphertext | tag (its last kGcmTagSize bytes; sealed holds at
// least those and at most INT_MAX more) under the key and the nonce into
// out, sealed.size() - kGcmTagSize bytes. *authentic says whether the tag
// verified; when it does not, out is wiped and nothing of it may be used.
// nullopt, or the library's reason for a failure of the cipher itself.
std::optional<std::string> gcm_open(GcmKey key, GcmNonce nonce, std::span<const uint8_t> sealed,
                                    uint8_t* out, bool* authentic);

// Overwrites n bytes at p with zeros in a way the compiler keeps.
void wipe(void* p, size_t n);

// Whether a and b hold the same bytes, in a time that depends on their
// lengths only, never on where they first differ: for a secret checked
// against what someone sent. Texts of different lengths differ at once.
bool same_secret(std::string_view a, std::string_view b);

// The standard base64 of the bytes ("+" and "/", padded with "=").
std::string base64(std::string_view bytes);

// The bytes whose base64 the text is, or nullopt with *error (when given)
// describing the first fault, e.g. "invalid character '*' at offset 3".
// Strict: it accepts only the canonical encoding of some byte string, so
// every byte string has exactly one text that decodes to it. It refuses
// white space, characters outside the alphabet, a length that is not a
// multiple of 4, padding anywhere but at the end (at most two "="), and
// unused bits of the last character that are not zero ("QQ==" decodes,
// "QR==" does not). The library decoders at hand read such texts leniently;
// a stored identity must read back exactly as written.
std::optional<std::string> base64_decode(std::string_view text, std::string* error = nullptr);

// Gives back the crypto library's state for the calling thread (TLS
// included, as libcurl's transfers use it), before the thread goes on to
// other work or the program stops waiting for it.
void release_thread_state();

// Argon2's cost: passes over the memory, the memory in KiB, the lanes.
struct Argon2Cost {
  uint32_t passes;
  uint32_t memory_kib;
  uint32_t lanes;
};

// The variants a PHC string may name.
enum class Argon2Variant { D, I, Id };

// Derives out.size() bytes into out from the password's bytes and the salt
// with Argon2id, version 19 (0x13). nullopt, or the library's reason.
std::optional<std::string> argon2id_raw(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, std::span<uint8_t> out);

// The PHC string ("$argon2id$v=19$m=...,t=...,p=...$<salt>$<hash>", both in
// unpadded standard base64) of the password's bytes under Argon2id,
// version 19, with the salt and an output of output_bytes, into *phc.
// nullopt, or the library's reason (*phc is then not to be used).
std::optional<std::string> argon2id_phc(const Argon2Cost& cost, std::string_view password,
                                        std::span<const uint8_t> salt, size_t output_bytes,
                                        std::string* phc);

// Whether the password derives to the output the PHC string holds, under
// the variant given and the version, cost and salt written in it (compared
// in constant time). A string that does not parse, one holding a NUL, and
// any failure are false.
bool argon2_verify(Argon2Variant variant, std::string_view phc, std::string_view password);

}  // namespace vk::base::crypto
