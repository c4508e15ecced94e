/*
 * Creates, stores and reloads the certificate and private key that a hosting computer uses for
 * TLS, and turns certificates into fingerprints that can be shown, typed and compared.
 * load_or_create looks for the two halves in the settings rows and the keychain, then either
 * decodes them or calls generate and saves the result. Both halves travel as DER strings inside
 * HostIdentity, and private_key parses the key back into an OpenSSL object when it is needed. The
 * halves match only each other, so a missing one means a new pair, unless the keychain is known to
 * be withholding the key.
 */
#include "net/identity.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "base/crypto.h"
#include "boundary/boundary_error.h"
#include "database/database_error.h"
#include "database/settings_store.h"
#include "net/openssl_text.h"

namespace vk::net {
namespace {

using boundary::BoundaryError;

const char* const kUnlock =
    "This computer's identity is kept in the system keychain, which did not answer. Unlock the "
    "keychain and start hosting again; the computers paired with this one stay paired.";

// Throws, so callers must free any raw OpenSSL object before calling it.
[[noreturn]] void cannot_create(const std::string& what) {
  throw BoundaryError::internal("Could not create this computer's identity: " + what);
}

std::string der_of(X509* cert) {
  // With a null output i2d_X509 only reports the encoded length, which sizes the buffer for the
  // second call.
  const int n = i2d_X509(cert, nullptr);
  if (n <= 0) cannot_create(openssl_error_text("the certificate could not be written"));
  std::string der(static_cast<size_t>(n), '\0');
  // i2d moves the pointer it is given past the bytes written, so it gets a local one.
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  i2d_X509(cert, &p);
  return der;
}

std::string pkcs8_of(EVP_PKEY* key) {
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  if (!info) cannot_create(openssl_error_text("the key could not be written"));
  const int n = i2d_PKCS8_PRIV_KEY_INFO(info, nullptr);
  std::string der(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  auto* p = reinterpret_cast<unsigned char*>(der.data());
  if (n > 0) i2d_PKCS8_PRIV_KEY_INFO(info, &p);
  // Freed before the length is judged, because cannot_create throws and would leak it.
  PKCS8_PRIV_KEY_INFO_free(info);
  if (n <= 0) cannot_create(openssl_error_text("the key could not be written"));
  return der;
}

void cleanse(std::string& s) { base::crypto::wipe(s.data(), s.size()); }

std::string decode_stored(const std::string& text, const char* what) {
  std::string error;
  auto bytes = base::crypto::base64_decode(text, &error);
  if (!bytes)
    throw BoundaryError::internal(std::string("This computer's identity is corrupt: ") + what +
                                  ": " + error);
  return std::move(*bytes);
}

}  // namespace

// ---- Fingerprint ----

Fingerprint Fingerprint::of_certificate(std::string_view der) {
  // The hash covers the signature too, so a certificate made again for the same key has a
  // different fingerprint.
  return Fingerprint(base::crypto::sha256(der));
}

Fingerprint Fingerprint::from_hex(std::string_view text) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The order of the checks picks the sentence: 63 digits are "not readable", while 62 valid
  // digits, or no text at all, pass the first two checks and are "the wrong length".
  if (text.size() % 2 != 0)
    throw BoundaryError::invalid("That connection fingerprint is not readable.");
  for (char c : text)
    if (digit(c) < 0) throw BoundaryError::invalid("That connection fingerprint is not readable.");
  if (text.size() != 64)
    throw BoundaryError::invalid("That connection fingerprint is the wrong length.");
  std::array<uint8_t, 32> bytes{};
  // Two digits make one byte, the high half first: "aF" gives 10 << 4 | 15 = 175. digit cannot
  // return -1 here, since each character was checked above.
  for (size_t i = 0; i < 32; ++i)
    bytes[i] = static_cast<uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
  return Fingerprint(bytes);
}

std::string Fingerprint::hex() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (uint8_t b : bytes_) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string Fingerprint::display_groups() const {
  const std::string h = hex();
  std::string out;
  // 64 digits and the 15 spaces between 16 groups make 79.
  out.reserve(79);
  for (size_t i = 0; i < h.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    // In ASCII the digits sort below 'a', so only letters are shifted to upper case.
    out += static_cast<char>(h[i] >= 'a' ? h[i] - 'a' + 'A' : h[i]);
  }
  return out;
}

// ---- HostIdentity ----

HostIdentity::HostIdentity(std::string certificate_der, std::string private_key_der)
    : certificate_der_(std::move(certificate_der)), private_key_der_(std::move(private_key_der)) {}
HostIdentity::HostIdentity(const HostIdentity&) = default;
HostIdentity::HostIdentity(HostIdentity&& o) noexcept
    : certificate_der_(std::move(o.certificate_der_)),
      private_key_der_(std::move(o.private_key_der_)) {}
// The argument is taken by value, so self-assignment works on a copy. The old key is wiped before
// the swap, which leaves the argument holding only zeroed or overwritten bytes when it is
// destroyed.
HostIdentity& HostIdentity::operator=(HostIdentity o) noexcept {
  cleanse(private_key_der_);
  certificate_der_ = std::move(o.certificate_der_);
  private_key_der_.swap(o.private_key_der_);
  return *this;
}
HostIdentity::~HostIdentity() { cleanse(private_key_der_); }

HostIdentity HostIdentity::generate() {
  // Errors left in the thread's OpenSSL queue by earlier calls must not end up in this failure's
  // text.
  ERR_clear_error();
  PrivateKey key(EVP_EC_gen("P-256"));
  if (!key) cannot_create(openssl_error_text("no key pair was made"));

  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!cert || !X509_set_version(cert.get(), X509_VERSION_3))
    cannot_create(openssl_error_text("no certificate"));

  // A random positive serial of 16 bytes.
  unsigned char serial[16];
  if (!base::crypto::fill_random(serial, sizeof serial))
    cannot_create(openssl_error_text("no random serial"));
  // DER integers are signed: with the top bit set the serial would need a leading zero byte, 17 in
  // all. The mask turns 0xff into 0x7f and keeps it within 16.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  const bool serial_set = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  // BN_free accepts null, so this one call covers both outcomes before the throw.
  BN_free(bn);
  if (!serial_set) cannot_create(openssl_error_text("no serial"));

  X509_NAME* name = X509_get_subject_name(cert.get());
  if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                  reinterpret_cast<const unsigned char*>("vornKettle host"), -1, -1,
                                  0) ||
      !X509_set_issuer_name(cert.get(), name))
    cannot_create(openssl_error_text("no name"));

  // The X509 variant stores each date in the form certificates require: 1975 becomes a
  // two-digit-year UTCTime, while 4096 stays a GeneralizedTime.
  if (!ASN1_TIME_set_string_X509(X509_getm_notBefore(cert.get()), "19750101000000Z") ||
      !ASN1_TIME_set_string_X509(X509_getm_notAfter(cert.get()), "40960101000000Z"))
    cannot_create(openssl_error_text("no validity"));

  if (!X509_set_pubkey(cert.get(), key.get())) cannot_create(openssl_error_text("no public key"));

  GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
  GENERAL_NAME* dns = GENERAL_NAME_new();
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  bool san = names && dns && text && ASN1_STRING_set(text, kServerName, -1);
  // Ownership moves inwards step by step: dns takes text, then names takes dns. Each pointer is
  // nulled once handed over, so the three frees below release everything exactly once, wherever
  // the chain stopped.
  if (san) {
    GENERAL_NAME_set0_value(dns, GEN_DNS, text);
    text = nullptr;
    san = sk_GENERAL_NAME_push(names, dns) > 0;
    if (san) dns = nullptr;
  }
  // The extension is encoded from names without taking it over, so names is still freed here.
  san =
      san && X509_add1_ext_i2d(cert.get(), NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
  ASN1_IA5STRING_free(text);
  GENERAL_NAME_free(dns);
  GENERAL_NAMES_free(names);
  if (!san) cannot_create(openssl_error_text("no subject alternative name"));

  // Signing comes last because the signature covers every field set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
    cannot_create(openssl_error_text("signing failed"));

  return HostIdentity(der_of(cert.get()), pkcs8_of(key.get()));
}

PrivateKey HostIdentity::private_key() const {
  ERR_clear_error();
  const auto* p = reinterpret_cast<const unsigned char*>(private_key_der_.data());
  PKCS8_PRIV_KEY_INFO* info =
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(private_key_der_.size()));
  // d2i moves p past what it parsed; anything short of the end means trailing bytes, and the key
  // is refused.
  if (!info || p != reinterpret_cast<const unsigned char*>(private_key_der_.data()) +
                        private_key_der_.size()) {
    PKCS8_PRIV_KEY_INFO_free(info);
    throw BoundaryError::internal("This computer's private key is unreadable: " +
                                  openssl_error_text("the bytes are not a PKCS#8 document"));
  }
  // The new key does not depend on info, which is freed whether or not the conversion worked.
  PrivateKey key(EVP_PKCS82PKEY(info));
  PKCS8_PRIV_KEY_INFO_free(info);
  if (!key)
    throw BoundaryError::internal("This computer's private key is unreadable: " +
                                  openssl_error_text("the document holds no usable key"));
  return key;
}

HostIdentity HostIdentity::load_or_create(database::Connection& c, credentials::Store& store) {
  const std::optional<std::string> cert_text = read_setting(c, kCertificateSetting);
  credentials::Lookup kept = store.lookup(kHostKeyAccount);
  std::optional<std::string> key_text;
  bool from_legacy = false;
  // A key in the keychain wins; the legacy row is read only when the keychain gave none.
  if (kept.answer == credentials::Answer::Found) {
    key_text = std::move(kept.secret);
  } else if (auto legacy = read_setting(c, kLegacyKeySetting)) {
    key_text = std::move(legacy);
    from_legacy = true;
  }

  if (!cert_text || !key_text) {
    // All three conditions are needed: a stored certificate worth keeping, a keychain that did not
    // answer, and the row saying the key is in there.
    if (cert_text && kept.answer == credentials::Answer::Unavailable &&
        read_setting(c, kKeyInKeychainSetting))
      throw BoundaryError::internal(kUnlock);
    HostIdentity fresh = generate();
    write_setting(c, kCertificateSetting, base::crypto::base64(fresh.certificate_der()));
    std::string key_b64 = base::crypto::base64(fresh.private_key_der());
    const bool in_keychain = store.store(kHostKeyAccount, key_b64);
    cleanse(key_b64);
    try {
      if (in_keychain) {
        if (read_setting(c, kLegacyKeySetting))
          database::repository::delete_setting(c, kLegacyKeySetting);
        write_setting(c, kKeyInKeychainSetting, "1");
      } else {
        // The key was not kept, so the row must go, or a later silent keychain would be refused
        // over a key it never received.
        database::repository::delete_setting(c, kKeyInKeychainSetting);
      }
    } catch (const database::DatabaseError& e) {
      throw BoundaryError::internal(std::string("Could not store this computer's identity: ") +
                                    e.what());
    }
    if (key_text) cleanse(*key_text);
    return fresh;
  }

  std::string cert = decode_stored(*cert_text, "the certificate");
  std::string key;
  try {
    key = decode_stored(*key_text, "the private key");
  } catch (...) {
    // The stored text is still the key in base64, so it is wiped even when it does not decode.
    cleanse(*key_text);
    throw;
  }
  try {
    if (from_legacy) {
      // The legacy row is deleted only after the keychain accepted the key. If it did not, the row
      // stays and the move is tried again at the next load.
      if (store.store(kHostKeyAccount, *key_text)) {
        database::repository::delete_setting(c, kLegacyKeySetting);
        write_setting(c, kKeyInKeychainSetting, "1");
      }
    } else if (kept.answer == credentials::Answer::Found &&
               !read_setting(c, kKeyInKeychainSetting)) {
      // A key put there before this row existed: from now on a keychain that
      // does not answer is known to be withholding it.
      write_setting(c, kKeyInKeychainSetting, "1");
    }
  } catch (const database::DatabaseError& e) {
    cleanse(*key_text);
    throw BoundaryError::internal(std::string("Could not store this computer's identity: ") +
                                  e.what());
  }
  cleanse(*key_text);
  return HostIdentity(std::move(cert), std::move(key));
}

// ---- settings rows ----

std::optional<std::string> read_setting(database::Connection& c, std::string_view key) {
  try {
    // An absent row comes back as nullopt, which load_or_create treats as a missing half, not as a
    // failure.
    return database::repository::get_setting(c, key);
  } catch (const database::DatabaseError& e) {
    throw BoundaryError::internal(std::string("Could not read this computer's identity: ") +
                                  e.what());
  }
}

void write_setting(database::Connection& c, std::string_view key, std::string_view value) {
  try {
    // Database errors are translated here, so the catch blocks in load_or_create serve its direct
    // delete_setting calls.
    database::repository::set_setting(c, key, value);
  } catch (const database::DatabaseError& e) {
    throw BoundaryError::internal(std::string("Could not store this computer's identity: ") +
                                  e.what());
  }
}

}  // namespace vk::net
