/*
 * Turns a password into a key and proves the key by opening a stored ciphertext. enable and
 * change_password draw a salt, derive a key and seal the fixed text with it; verify repeats the
 * derivation with the stored salt and compares what it opens. unlock, disable and change_password
 * all pass through verify. The operations that write build a complete new configuration, save it,
 * and only then replace config_, so a failed save leaves config_ as it was.
 */
#include "services/encryption.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>
#include <string>

#include "base/crypto.h"
#include "models/record_id.h"

namespace vk::services {

namespace {

using Kind = EncryptionError::Kind;

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = base::crypto::kGcmTagSize;
constexpr size_t kSaltSize = 32;
constexpr size_t kMinPasswordLength = 8;

// The configuration stores the salt but not these costs. Changing a number here gives a different
// key for the same password and salt, so existing verification values would no longer open.
constexpr base::crypto::Argon2Cost kArgonCost{.passes = 3, .memory_kib = 65536, .lanes = 4};

// The plaintext of every verification value. Files made with it can only be
// verified while it stays exactly this.
constexpr std::string_view kVerificationText = "vornKettle:password-lock:verify:01";
static_assert(kVerificationText.size() == 34);

// Decrypts nonce | ciphertext | tag. nullopt when the cipher rejects the
// input (a tag that does not verify, or no room for one); throws Decryption
// for input too short to hold a nonce or a failure of the cipher itself.
std::optional<ByteString> open_sealed(std::span<const uint8_t> data, const Key& key) {
  if (data.size() < kNonceSize) throw EncryptionError(Kind::Decryption, "Ciphertext too short");
  // The two size checks keep the unsigned subtractions from wrapping. With a 12-byte nonce and a
  // 16-byte tag, 11 bytes throw, 27 return nullopt, and 28 go to the cipher with an empty
  // ciphertext.
  if (data.size() - kNonceSize < kTagSize) return std::nullopt;
  const size_t ct_len = data.size() - kNonceSize - kTagSize;
  if (ct_len > INT_MAX) throw EncryptionError(Kind::Decryption, "input too long");
  const uint8_t* nonce = data.data();

  ByteString plain(ct_len);
  bool authentic = false;
  // The span passed in holds ciphertext and tag together. A returned failure is a fault of the
  // cipher, while a tag mismatch shows only in authentic, so plain must not be used before that
  // flag is checked.
  if (auto failure = base::crypto::gcm_open(base::crypto::GcmKey(key.data(), Key::size),
                                            base::crypto::GcmNonce(nonce, kNonceSize),
                                            data.subspan(kNonceSize), plain.data(), &authentic))
    throw EncryptionError(Kind::Decryption, *failure);
  if (!authentic) return std::nullopt;
  return plain;
}

ByteString new_salt() {
  ByteString salt(kSaltSize);
  try {
    models::random_bytes(salt.data(), salt.size());
  } catch (const std::runtime_error& e) {
    // Translated so that callers meet an EncryptionError rather than the random source's own
    // exception type.
    throw EncryptionError(Kind::KeyDerivation, e.what());
  }
  return salt;
}

ByteString seal_verification_text(const Key& key) {
  auto text = std::span(reinterpret_cast<const uint8_t*>(kVerificationText.data()),
                        kVerificationText.size());
  return EncryptionService::encrypt_bytes(text, key);
}

}  // namespace

Key::Key(std::span<const uint8_t, size> bytes) {
  std::copy(bytes.begin(), bytes.end(), bytes_.begin());
}

// Each copy of a Key has its own array, and each is wiped when that copy is destroyed.
Key::~Key() { base::crypto::wipe(bytes_.data(), bytes_.size()); }

namespace encryption {

Key derive_key(std::string_view password, std::span<const uint8_t> salt) {
  Key key;
  // The output goes straight into the key's own array, so no second buffer here needs wiping, and
  // a throw still runs the key's destructor.
  if (auto failure = base::crypto::argon2id_raw(kArgonCost, password, salt,
                                                std::span<uint8_t>(key.data(), Key::size)))
    throw EncryptionError(Kind::KeyDerivation, *failure);
  return key;
}

void validate_password_strength(std::string_view password) {
  size_t count = 0;
  bool upper = false, lower = false, digit = false;
  const auto* s = reinterpret_cast<const uint8_t*>(password.data());
  // U8_NEXT works with int32_t offsets, so a password longer than INT32_MAX bytes is judged by its
  // first INT32_MAX bytes.
  const auto n = static_cast<int32_t>(std::min<size_t>(password.size(), INT32_MAX));
  for (int32_t i = 0; i < n;) {
    UChar32 c;
    // The macro advances i past the sequence it reads, which is why the loop has no increment.
    U8_NEXT(s, i, n, c);
    ++count;
    if (c < 0) continue;  // an ill-formed sequence counts as one character of no class
    upper = upper || u_isUUppercase(c);
    lower = lower || u_isULowercase(c);
    digit = digit || (c >= '0' && c <= '9');
  }
  // Length is reported before the character classes. "Pässw0rd" passes with 8 characters in 9
  // bytes; "Abcdef1" fails here with 7.
  if (count < kMinPasswordLength)
    throw EncryptionError(
        Kind::WeakPassword,
        "Password must be at least " + std::to_string(kMinPasswordLength) + " characters");
  if (!(upper && lower && digit))
    throw EncryptionError(Kind::WeakPassword,
                          "Password must contain uppercase, lowercase, and a number");
}

}  // namespace encryption

// config_ is loaded through path_, so path_ must stay declared before config_ in the class.
EncryptionService::EncryptionService(const std::filesystem::path& data_dir)
    : path_(data_dir / "encryption.json"), config_(load_config_file(path_)) {}

void EncryptionService::save_config() const { save_config_file(path_, config_); }

ByteString EncryptionService::encrypt_bytes(std::span<const uint8_t> plaintext, const Key& key) {
  if (plaintext.size() > INT_MAX) throw EncryptionError(Kind::Encryption, "input too long");
  // One buffer holds the nonce at offset 0, the ciphertext at 12 and the tag after it, the layout
  // open_sealed takes apart. The 34-byte verification text becomes 62 bytes.
  ByteString out(kNonceSize + plaintext.size() + kTagSize);
  try {
    models::random_bytes(out.data(), kNonceSize);
  } catch (const std::runtime_error& e) {
    throw EncryptionError(Kind::Encryption, e.what());
  }

  if (auto failure = base::crypto::gcm_seal(base::crypto::GcmKey(key.data(), Key::size),
                                            base::crypto::GcmNonce(out.data(), kNonceSize),
                                            plaintext, out.data() + kNonceSize))
    throw EncryptionError(Kind::Encryption, *failure);
  return out;
}

ByteString EncryptionService::decrypt_bytes(std::span<const uint8_t> data, const Key& key) {
  auto plain = open_sealed(data, key);
  // verify calls open_sealed directly instead of this method, so that it can report the same
  // mismatch as WrongPassword.
  if (!plain) throw EncryptionError(Kind::Decryption, "authentication tag does not match");
  return std::move(*plain);
}

Key EncryptionService::verify(std::string_view password) const {
  if (!config_.enabled) throw EncryptionError(Kind::NotEnabled);
  // An enabled lock without a salt or verification value has nothing to check against, so no
  // password is accepted.
  if (!config_.salt) throw EncryptionError(Kind::WrongPassword);
  Key key = encryption::derive_key(password, *config_.salt);
  if (!config_.verification_hash) throw EncryptionError(Kind::WrongPassword);
  auto plain = open_sealed(*config_.verification_hash, key);
  // The four-iterator form of std::equal also compares lengths, so a mere prefix of the text does
  // not match.
  if (!plain ||
      !std::equal(plain->begin(), plain->end(), kVerificationText.begin(), kVerificationText.end()))
    throw EncryptionError(Kind::WrongPassword);
  return key;
}

void EncryptionService::enable(std::string_view password) {
  if (config_.enabled && config_.salt && config_.verification_hash)
    throw EncryptionError(Kind::AlreadyEnabled);
  // Refusing a weak password here avoids the 64 MiB key derivation and any write.
  encryption::validate_password_strength(password);
  ByteString salt = new_salt();
  Key key = encryption::derive_key(password, salt);
  EncryptionConfig next{true, std::move(salt), seal_verification_text(key)};
  save_config_file(path_, next);
  config_ = std::move(next);
  key_ = key;
}

// verify throws before the assignment, so a wrong password given to an unlocked lock leaves it
// unlocked.
void EncryptionService::unlock(std::string_view password) { key_ = verify(password); }

void EncryptionService::lock() noexcept { key_.reset(); }

void EncryptionService::disable(std::string_view password) {
  // Called for its throw; the returned key is a temporary, wiped at the end of this statement.
  verify(password);
  // The default configuration also has no salt or verification value, so the save removes the old
  // ones from the file.
  EncryptionConfig next{};
  save_config_file(path_, next);
  config_ = std::move(next);
  key_.reset();
}

void EncryptionService::change_password(std::string_view old_password,
                                        std::string_view new_password) {
  encryption::validate_password_strength(new_password);
  // Held before the new key exists. If a later step throws, config_ still carries the old salt and
  // verification value, which this key matches.
  key_ = verify(old_password);
  ByteString salt = new_salt();
  Key key = encryption::derive_key(new_password, salt);
  EncryptionConfig next{true, std::move(salt), seal_verification_text(key)};
  save_config_file(path_, next);
  config_ = std::move(next);
  key_ = key;
}

}  // namespace vk::services
