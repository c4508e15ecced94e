// The hosting computer's TLS identity and its fingerprint.
//
// HostIdentity holds the certificate (X.509, DER) and its private key
// (PKCS#8 DER, ECDSA on P-256). The certificate lives in the settings row
// "host_certificate_der" (base64); the key lives in the device-token store
// (credentials.h) under kHostKeyAccount and nowhere else: an older row
// "host_private_key_der" is read, moved into the keychain and deleted once
// the keychain holds the key. The key is never written to the settings, a
// log, a message or a reply; the identity has no printer and wipes the key's
// bytes when it goes.
//
// A keychain that does not answer (locked, no Secret Service) is not a
// missing key: when the key is known to be in the keychain (the row
// "host_private_key_in_keychain" says so), load_or_create refuses with a
// sentence asking to unlock the keychain and leaves the certificate and
// every pairing as they are. A new identity is made only when the key is
// known to be gone: the keychain answered that there is no entry, or the
// key was never kept beyond its run.
//
// Failures are boundary::BoundaryError with the sentence the user sees.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "database/sqlite.h"
#include "net/credentials.h"

namespace vk::net {

inline constexpr const char* kCertificateSetting = "host_certificate_der";
inline constexpr const char* kLegacyKeySetting = "host_private_key_der";
inline constexpr const char* kKeyInKeychainSetting = "host_private_key_in_keychain";
// Differs from every device-token account ("host-" and 64 hexadecimal digits).
inline constexpr const char* kHostKeyAccount = "this-host-private-key";
// The one DNS name of the certificate, and the name a joining computer asks
// for in the handshake.
inline constexpr const char* kServerName = "vornkettle-host";

class Fingerprint {
 public:
  Fingerprint() = default;
  explicit Fingerprint(const std::array<uint8_t, 32>& bytes) : bytes_(bytes) {}

  // SHA-256 of the whole DER encoding.
  static Fingerprint of_certificate(std::string_view der);
  // 64 hexadecimal digits, either case, white space around allowed. Refuses
  // (invalid) with "That connection fingerprint is not readable." or "That
  // connection fingerprint is the wrong length.".
  static Fingerprint from_hex(std::string_view text);

  const std::array<uint8_t, 32>& bytes() const { return bytes_; }
  std::string hex() const;             // 64 lower-case digits
  std::string display_groups() const;  // "ABCD EF01 ..." 16 groups of 4
  bool operator==(const Fingerprint&) const = default;

 private:
  std::array<uint8_t, 32> bytes_{};
};

struct EvpPkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;

class HostIdentity {
 public:
  HostIdentity(std::string certificate_der, std::string private_key_der);
  HostIdentity(const HostIdentity&);
  HostIdentity(HostIdentity&&) noexcept;
  HostIdentity& operator=(HostIdentity) noexcept;
  ~HostIdentity();

  // A new key pair and a self-signed certificate: ecdsa-with-SHA256, the one
  // DNS name kServerName, valid from 1975-01-01 to 4096-01-01 UTC, not a CA.
  // Failure (internal): "Could not create this computer's identity: {error}".
  static HostIdentity generate();

  // Reads the stored identity or makes and stores a new one. Run it inside
  // one Database::with_connection, so two starts of hosting cannot make two
  // identities; the keychain calls happen under that lock too.
  static HostIdentity load_or_create(database::Connection& connection,
                                     credentials::Store& store = credentials::process_store());

  const std::string& certificate_der() const { return certificate_der_; }
  const std::string& private_key_der() const { return private_key_der_; }
  Fingerprint fingerprint() const { return Fingerprint::of_certificate(certificate_der_); }

  // The key for the TLS server. Failure (internal): "This computer's private
  // key is unreadable: {error}".
  PrivateKey private_key() const;

 private:
  std::string certificate_der_;
  std::string private_key_der_;
};

// The settings rows of the identity. Failures (internal): "Could not read
// this computer's identity: {error}" and "Could not store this computer's
// identity: {error}" with the store's text.
std::optional<std::string> read_setting(database::Connection& connection, std::string_view key);
void write_setting(database::Connection& connection, std::string_view key, std::string_view value);

}  // namespace vk::net
