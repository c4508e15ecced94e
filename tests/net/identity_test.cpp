/*
 * Checks how a host's certificate and private key are created, stored, read back and refused, and
 * how fingerprints are parsed and shown. The storage tests share a fixture that pairs a settings
 * database in a temporary folder with a fake keychain; each start_hosting call builds a new
 * credentials store over both, so calling it twice stands for two runs of the program. Between
 * runs a test edits rows or changes the keychain, then compares fingerprints, rows and refusal
 * sentences. The remaining tests need no database: they examine identities directly, reading the
 * certificate through OpenSSL.
 */
#include "net/identity.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "base/crypto.h"
#include "boundary/boundary_error.h"
#include "database/database.h"
#include "database/settings_store.h"
#include "net_support.h"
#include "support/temp_dir.h"

namespace vk::net {
namespace {

using base::crypto::base64;
using boundary::BoundaryError;
using database::Connection;
using database::Database;
namespace repo = database::repository;

// Only a BoundaryError becomes text; another exception escapes and fails the test. A call that
// succeeds yields a fixed text, so a refusal that never comes shows up as a mismatch.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const BoundaryError& e) {
    return e.sentence();
  }
  return "(no refusal)";
}

// Member order matters: db opens a file inside dir, so dir is built first and destroyed last.
struct Budget {
  vk::testing::TempDir dir;
  Database db{dir / "vornkettle.db"};
  // Shared with the store of every run, so entries outlive each store and a test can change the
  // keychain between runs.
  std::shared_ptr<testing::FakeKeychain> keychain = std::make_shared<testing::FakeKeychain>();

  // A new run of the program: nothing in memory, the same file and keychain.
  HostIdentity start_hosting() {
    credentials::Store store(keychain, false);
    return db.with_connection(
        [&](Connection& c) { return HostIdentity::load_or_create(c, store); });
  }
  std::optional<std::string> setting(const char* key) {
    return db.with_connection([&](Connection& c) { return repo::get_setting(c, key); });
  }
  void put(const char* key, const std::string& value) {
    db.with_connection([&](Connection& c) { repo::set_setting(c, key, value); });
  }
  // Every value of the settings table, for looking for the key.
  std::string all_settings() {
    return db.with_connection([](Connection& c) {
      std::string all;
      auto st = c.prepare("SELECT key || '=' || value FROM app_settings");
      while (st.step()) all += st.column_text(0) + "\n";
      return all;
    });
  }
};

TEST(HostIdentityStore, ANewBudgetGetsOneIdentityThatLaterRunsReadBackWithTheKeyOnlyInTheKeychain) {
  Budget b;
  const HostIdentity first = b.start_hosting();
  EXPECT_EQ(b.setting(kCertificateSetting), base64(first.certificate_der()));
  EXPECT_EQ(b.keychain->entries.at(kHostKeyAccount), base64(first.private_key_der()));
  // Searches the whole table rather than one row, so the key would be found under whatever setting
  // name it had been written.
  EXPECT_EQ(b.all_settings().find(base64(first.private_key_der())), std::string::npos);

  const HostIdentity again = b.start_hosting();
  EXPECT_EQ(again.fingerprint(), first.fingerprint());
  EXPECT_EQ(again.private_key_der(), first.private_key_der());
}

TEST(HostIdentityStore, AKeyTheKeychainSaysIsGoneMakesANewIdentityOverTheOldCertificate) {
  Budget b;
  const Fingerprint before = b.start_hosting().fingerprint();
  // The keychain still answers here; it just holds no entry. The certificate cannot be used
  // without its key, so both are replaced.
  b.keychain->entries.clear();
  const HostIdentity after = b.start_hosting();
  EXPECT_NE(after.fingerprint(), before);
  EXPECT_EQ(b.setting(kCertificateSetting), base64(after.certificate_der()));
}

TEST(HostIdentityStore, AKeychainThatDoesNotAnswerIsNotAMissingKey) {
  Budget b;
  const HostIdentity first = b.start_hosting();
  // Kept to show that the refused start does not write a new certificate over the old one.
  const auto cert_row = b.setting(kCertificateSetting);
  b.keychain->answering = false;
  EXPECT_EQ(
      message_of([&] { b.start_hosting(); }),
      "This computer's identity is kept in the system keychain, which did not answer. Unlock the "
      "keychain and start hosting again; the computers paired with this one stay paired.");
  EXPECT_EQ(b.setting(kCertificateSetting), cert_row);

  b.keychain->answering = true;
  // The same fingerprint proves the refused run cost nothing: key and certificate still match.
  EXPECT_EQ(b.start_hosting().fingerprint(), first.fingerprint());
}

TEST(HostIdentityStore, WithoutAKeychainTheKeyLastsForTheRunAndTheNextRunMakesANewIdentity) {
  Budget b;
  // Silent from the very first run, unlike the test above, so there is no earlier key to protect
  // and hosting goes ahead.
  b.keychain->answering = false;
  const Fingerprint first = b.start_hosting().fingerprint();
  EXPECT_FALSE(b.setting(kKeyInKeychainSetting));
  EXPECT_FALSE(b.setting(kLegacyKeySetting));
  // The key was never kept, so a silent keychain withholds nothing.
  EXPECT_NE(b.start_hosting().fingerprint(), first);
}

TEST(HostIdentityStore, AnEarlierKeyRowMovesIntoTheKeychainAndIsDeleted) {
  Budget b;
  const HostIdentity& old = testing::identity_a();
  // Lays out the older storage by hand: certificate and key both as rows, with nothing in the
  // keychain.
  b.put(kCertificateSetting, base64(old.certificate_der()));
  b.put(kLegacyKeySetting, base64(old.private_key_der()));

  EXPECT_EQ(b.start_hosting().fingerprint(), old.fingerprint());
  EXPECT_FALSE(b.setting(kLegacyKeySetting));
  EXPECT_EQ(b.keychain->entries.at(kHostKeyAccount), base64(old.private_key_der()));
  // The key row is gone by now, so this run can only have taken the key from the keychain.
  EXPECT_EQ(b.start_hosting().fingerprint(), old.fingerprint());
}

TEST(HostIdentityStore, AnEarlierKeyRowStaysAndServesEveryRunWhileNoKeychainCanKeepIt) {
  Budget b;
  const HostIdentity& old = testing::identity_a();
  b.put(kCertificateSetting, base64(old.certificate_der()));
  b.put(kLegacyKeySetting, base64(old.private_key_der()));
  b.keychain->keeps = false;
  EXPECT_EQ(b.start_hosting().fingerprint(), old.fingerprint());
  // The row is the only lasting copy of the key; deleting it here would change the identity on the
  // next run.
  EXPECT_EQ(b.setting(kLegacyKeySetting), base64(old.private_key_der()));
  EXPECT_EQ(b.start_hosting().fingerprint(), old.fingerprint());
}

TEST(HostIdentityStore, StoredTextThatIsNotCanonicalBase64IsCorruptAndLeavesTheRowsAlone) {
  // One case for each check: 11 characters is not a multiple of 4; '*' sits at index 4 of a text
  // of valid length; in "QR==" the R is 17, binary 010001, and only its top two bits belong to the
  // single byte, leaving 0001 where canonical text has 0000.
  const struct {
    const char* cert;
    const char* error;
  } cases[] = {
      {"not base64!",
       "This computer's identity is corrupt: the certificate: invalid length 11 (not a multiple of "
       "4)"},
      {"QUJD*EVG",
       "This computer's identity is corrupt: the certificate: invalid character '*' at offset 4"},
      {"QR==",
       "This computer's identity is corrupt: the certificate: non-zero unused bits in the last "
       "character at offset 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cert);
    Budget b;
    // Creates a valid identity first, so the certificate row is the only thing wrong in the second
    // run.
    b.start_hosting();
    const auto key = b.keychain->entries.at(kHostKeyAccount);
    b.put(kCertificateSetting, c.cert);
    EXPECT_EQ(message_of([&] { b.start_hosting(); }), c.error);
    // Corrupt is not treated as missing: neither half is regenerated, so the stored data stays as
    // it was found.
    EXPECT_EQ(b.setting(kCertificateSetting), c.cert);
    EXPECT_EQ(b.keychain->entries.at(kHostKeyAccount), key);
  }
}

TEST(HostIdentityStore, ASettingsTableThatCannotBeReadIsReported) {
  Budget b;
  b.db.with_connection([](Connection& c) { c.execute_batch("DROP TABLE app_settings;"); });
  // rfind with position 0 matches only at the start, so this checks the prefix and leaves SQLite's
  // own wording open.
  EXPECT_EQ(message_of([&] {
              b.start_hosting();
            }).rfind("Could not read this computer's identity: SQLite error: ", 0),
            0u);
}

TEST(GeneratedIdentity, IsASelfSignedP256CertificateForTheHostNameValidFrom1975To4096) {
  const HostIdentity& id = testing::identity_a();
  // d2i_X509 moves the pointer it is given past the bytes it parsed, so it gets a separate cursor.
  const auto* p = reinterpret_cast<const unsigned char*>(id.certificate_der().data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(
      d2i_X509(nullptr, &p, id.certificate_der().size()), X509_free);
  ASSERT_TRUE(cert);

  EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_ecdsa_with_SHA256);
  // Borrowed from cert: it must not be freed, and is valid only while cert lives.
  EVP_PKEY* pub = X509_get0_pubkey(cert.get());
  char group[32] = {};
  size_t len = 0;
  ASSERT_TRUE(EVP_PKEY_get_group_name(pub, group, sizeof group, &len));
  EXPECT_STREQ(group, "prime256v1");
  // Verifying with the certificate's own public key is what shows it is self-signed.
  EXPECT_EQ(X509_verify(cert.get(), pub), 1);
  EXPECT_EQ(X509_check_ca(cert.get()), 0);

  // Returns a decoded copy owned by the caller, so it is freed below, after the last read of the
  // name inside it.
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
  ASSERT_TRUE(names);
  ASSERT_EQ(sk_GENERAL_NAME_num(names), 1);
  const GENERAL_NAME* only = sk_GENERAL_NAME_value(names, 0);
  ASSERT_EQ(only->type, GEN_DNS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(only->d.dNSName)),
                        ASN1_STRING_length(only->d.dNSName)),
            "vornkettle-host");
  GENERAL_NAMES_free(names);

  tm from{}, to{};
  ASN1_TIME_to_tm(X509_get0_notBefore(cert.get()), &from);
  ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &to);
  EXPECT_EQ(from.tm_year + 1900, 1975);
  // tm_yday counts from 0, so 0 is the first of January; tm_year counts from 1900.
  EXPECT_EQ(from.tm_yday, 0);
  EXPECT_EQ(to.tm_year + 1900, 4096);
  EXPECT_EQ(to.tm_yday, 0);
  // None of these fields is negative, so a zero sum means both times are exactly midnight.
  EXPECT_EQ(to.tm_hour + to.tm_min + to.tm_sec + from.tm_hour + from.tm_min + from.tm_sec, 0);

  // The key is the certificate's and reads back for the server.
  PrivateKey key = id.private_key();
  EXPECT_EQ(EVP_PKEY_eq(key.get(), pub), 1);
  EXPECT_NE(testing::identity_b().fingerprint(), id.fingerprint());
}

TEST(GeneratedIdentity, KeyBytesThatAreNotAPrivateKeyAreUnreadable) {
  // Nothing at all, text that is not DER, and well-formed DER of the wrong kind. The constructor
  // accepts all three; the refusal comes from private_key().
  for (const std::string& bytes :
       {std::string(), std::string("garbage"), testing::identity_a().certificate_der()}) {
    const HostIdentity broken(testing::identity_a().certificate_der(), bytes);
    EXPECT_EQ(message_of([&] {
                broken.private_key();
              }).rfind("This computer's private key is unreadable: ", 0),
              0u);
  }
}

TEST(Fingerprints, ReadFromHexInEitherCaseWithSpaceAroundAndRefuseEverythingElse) {
  const std::string hex = testing::identity_a().fingerprint().hex();
  std::string upper = hex;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(ch));
  EXPECT_EQ(Fingerprint::from_hex(hex), testing::identity_a().fingerprint());
  EXPECT_EQ(Fingerprint::from_hex(" \n" + upper + "\r\n\t"), testing::identity_a().fingerprint());

  const std::string unreadable = "That connection fingerprint is not readable.";
  const std::string wrong_length = "That connection fingerprint is the wrong length.";
  // Decoding is judged before length. 62 digits decode to 31 bytes and 66 to 33, so they are the
  // wrong length, as is empty text with 0 bytes; 63 digits leave half a byte and are unreadable.
  // The display form fails on its inner spaces, since only surrounding space is dropped.
  const struct {
    std::string text;
    const std::string& error;
  } cases[] = {
      {testing::identity_a().fingerprint().display_groups(), unreadable},
      {hex.substr(0, 63), unreadable},
      {hex.substr(0, 62), wrong_length},
      {hex + "ab", wrong_length},
      {"", wrong_length},
      {hex.substr(0, 63) + "g", unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message_of([&] { Fingerprint::from_hex(c.text); }), c.error);
  }
}

TEST(Fingerprints, DisplayInSixteenUpperCaseGroupsOfFour) {
  std::array<uint8_t, 32> ab;
  ab.fill(0xAB);
  // 32 bytes make 64 digits, hence 16 groups of 4; hex() gives the same digits in lower case
  // without spaces.
  EXPECT_EQ(Fingerprint(ab).display_groups(),
            "ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB ABAB");
  std::string hex;
  for (int i = 0; i < 32; ++i) hex += "ab";
  EXPECT_EQ(Fingerprint(ab).hex(), hex);
}

}  // namespace
}  // namespace vk::net
