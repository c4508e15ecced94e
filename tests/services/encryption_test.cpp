/*
 * Checks a password lock whose state lives in an encryption.json file, from key derivation and
 * sealing up to enabling, unlocking, changing the password and disabling. The fixture gives each
 * test its own empty folder and derives one enabled file up front, which tests copy into place
 * when they need a lock that already exists. Tests then build a service over the folder, run an
 * operation and compare the error text, the flags in memory and the bytes on disk. A second
 * service over the same folder stands for a restart. Tests that need predictable salts or nonces
 * swap the process-wide random source for the length of their scope.
 */
#include "services/encryption.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "models/record_id.h"

namespace {

namespace fs = std::filesystem;
using vk::services::ByteString;
using vk::services::EncryptionConfig;
using vk::services::EncryptionError;
using vk::services::EncryptionService;
using vk::services::Key;
namespace encryption = vk::services::encryption;

// Each of the three passwords has at least 8 characters with upper case, lower case and a digit,
// so an error from an operation that uses them comes from the lock's state or a mismatch, not from
// the strength rules.
constexpr const char* kPassword = "Correct1horse";
constexpr const char* kOther = "Wrong2battery";
constexpr const char* kNew = "Staple3newer";

// The exact bytes of a disabled lock, without a newline after the closing brace. Tests compare
// whole files with it, so a change of indentation or member order breaks them.
const std::string kDisabledText =
    "{\n"
    "  \"enabled\": false,\n"
    "  \"salt\": null,\n"
    "  \"verification_hash\": null\n"
    "}";

// A file that cannot be opened gives nullopt and an empty one gives "". Comparing the result with
// a string therefore also fails when the file is missing.
std::optional<std::string> read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opening truncates, so earlier content is gone, and the stream's destructor flushes and closes
// the file before the caller reads it back.
void write_text(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The text of the EncryptionError that f throws, or "" when it succeeds.
std::string error_of(const std::function<void()>& f) {
  // Only EncryptionError is turned into text. Another exception type passes through and fails the
  // test instead of being taken for an expected message.
  try {
    f();
  } catch (const EncryptionError& e) {
    return e.what();
  }
  return "";
}

// Reads two digits at a time, so "59e7" gives 0x59 and 0xe7. An odd last digit is ignored, and a
// pair that does not start with a hex digit makes stoi throw.
ByteString from_hex(std::string_view hex) {
  ByteString out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(uint8_t(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Swaps the random source for the guard's lifetime. The destructor installs an empty function
// rather than the source that was there before, so guards must not be nested: the inner one would
// end the outer one's effect early.
struct RandomSourceGuard {
  explicit RandomSourceGuard(std::function<void(uint8_t*, size_t)> s) {
    vk::models::set_random_source(std::move(s));
  }
  ~RandomSourceGuard() { vk::models::set_random_source({}); }
};

class EncryptionTest : public testing::Test {
 protected:
  // One enabled file for kPassword, made once: every derivation costs 64 MiB.
  static void SetUpTestSuite() {
    // The process id keeps test processes that run side by side out of each other's folder.
    // Removing it first clears what an aborted run with the same id may have left.
    fs::path dir = fs::path(testing::TempDir()) / ("vk-lock-suite-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    EncryptionService(dir).enable(kPassword);
    // The text has to be read before the folder is removed. Tests write this copy into their own
    // folder and so share its salt and hash, but none of them changes the string itself.
    enabled_text_ = new std::string(*read_text(dir / "encryption.json"));
    fs::remove_all(dir);
  }
  static void TearDownTestSuite() {
    delete enabled_text_;
    enabled_text_ = nullptr;
  }

  void SetUp() override {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together give each test its own folder, so no test sees a file
    // written by another. It exists and is empty when the test body starts.
    dir_ = fs::path(testing::TempDir()) /
           ("vk-lock-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path file() const { return dir_ / "encryption.json"; }

  static std::string* enabled_text_;
  fs::path dir_;
};

std::string* EncryptionTest::enabled_text_ = nullptr;

// ---------------------------------------------------------------------------
// Primitives

TEST_F(EncryptionTest, DerivesArgon2idKeyWithTheFixedParameters) {
  // Reference value from the argon2 command-line tool:
  //   argon2 <salt> -id -t 3 -m 16 -p 4 -l 32 -r  (version 19)
  const std::string salt = "vornKettle-salt-0123456789abcdef";
  // In the reference command -m 16 means 2^16 KiB, which is 64 MiB. The umlauts make the password
  // longer in bytes than in characters, so the match also shows that its UTF-8 bytes go into the
  // derivation unchanged.
  Key key = encryption::derive_key(
      "Grüne Tür 7", std::span(reinterpret_cast<const uint8_t*>(salt.data()), salt.size()));
  ByteString expected =
      from_hex("59e70003bdf794f6be3e905bbd9678836a27540b86acea8cc6b9f9b97c1cd5ab");
  EXPECT_EQ(ByteString(key.data(), key.data() + Key::size), expected);

  // Argon2 requires a salt of at least 8 bytes. With 4 the call has to end in an error that names
  // the reason, not in a key.
  const uint8_t short_salt[4] = {1, 2, 3, 4};
  EXPECT_EQ(error_of([&] { encryption::derive_key(kPassword, short_salt); }),
            "Key derivation failed: Salt is too short");
}

TEST_F(EncryptionTest, SealsWithAes256GcmAsNonceCiphertextTag) {
  // AES-256-GCM reference vector: zero key, zero nonce, 16 zero bytes.
  RandomSourceGuard zeros([](uint8_t* out, size_t n) { std::fill(out, out + n, 0); });
  Key key;
  const ByteString plain(16, 0);
  ByteString sealed = EncryptionService::encrypt_bytes(plain, key);
  // The nonce is stored in front: 12 bytes of it, then 16 bytes of ciphertext and the 16-byte tag,
  // 44 in total. The hex string holds the last 32 of these.
  ByteString expected(12, 0);
  for (uint8_t b : from_hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"))
    expected.push_back(b);
  EXPECT_EQ(sealed, expected);
  EXPECT_EQ(EncryptionService::decrypt_bytes(sealed, key), plain);
  // Empty input is valid. It seals to just a nonce and a tag, 28 bytes, and opens to an empty
  // string again.
  EXPECT_EQ(EncryptionService::decrypt_bytes(EncryptionService::encrypt_bytes({}, key), key),
            ByteString{});
}

TEST_F(EncryptionTest, DrawsAFreshNonceForEverySeal) {
  Key key;
  const ByteString plain = {1, 2, 3};
  ByteString a = EncryptionService::encrypt_bytes(plain, key);
  ByteString b = EncryptionService::encrypt_bytes(plain, key);
  // Compares only the 12 nonce bytes. Under GCM a nonce used twice with one key gives away how the
  // two plaintexts differ and weakens the tag, so two seals of the same text must not share it.
  EXPECT_NE(ByteString(a.begin(), a.begin() + 12), ByteString(b.begin(), b.begin() + 12));
  EXPECT_EQ(EncryptionService::decrypt_bytes(b, key), plain);
}

TEST_F(EncryptionTest, DecryptRefusesShortTamperedOrForeignInput) {
  Key key;
  // Sealed this is 32 bytes: nonce at 0 to 11, ciphertext at 12 to 15, tag at 16 to 31. The cuts
  // and changes below are picked from this layout.
  const ByteString sealed = EncryptionService::encrypt_bytes(ByteString{9, 8, 7, 6}, key);
  ByteString tampered = sealed;
  // Index 13 is the second ciphertext byte, so the nonce and the tag stay intact and the tag check
  // alone has to notice the change.
  tampered[13] ^= 1;
  ByteString bad_tag = sealed;
  bad_tag.back() ^= 0x80;
  const uint8_t other_bytes[32] = {1};
  Key other{std::span<const uint8_t, 32>(other_bytes)};

  const std::string rejected = "Decryption failed: authentication tag does not match";
  // Shows where the two messages divide. Up to 11 bytes the input cannot hold a nonce and is too
  // short; from 12 bytes on, even with no tag or 15 bytes after the nonce, it is reported as a
  // failed authentication. The keys are held by reference and must outlive the table.
  struct Case {
    const char* name;
    ByteString data;
    const Key& key;
    std::string error;
  } cases[] = {
      {"empty", {}, key, "Decryption failed: Ciphertext too short"},
      {"11 bytes", ByteString(sealed.begin(), sealed.begin() + 11), key,
       "Decryption failed: Ciphertext too short"},
      {"nonce only", ByteString(sealed.begin(), sealed.begin() + 12), key, rejected},
      {"nonce and part of a tag", ByteString(sealed.begin(), sealed.begin() + 27), key, rejected},
      {"changed ciphertext", tampered, key, rejected},
      {"changed tag", bad_tag, key, rejected},
      {"other key", sealed, other, rejected},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { EncryptionService::decrypt_bytes(c.data, c.key); }), c.error)
        << c.name;
}

// Length is checked before the mixture, which is why "" reports the length. It counts characters,
// not bytes: "Äöüßé1x" takes more than 8 bytes in UTF-8 and is still refused for its 7 characters.
// Letters outside ASCII count as upper or lower case, whereas the digit must be one of 0 to 9.
TEST_F(EncryptionTest, PasswordStrengthRules) {
  const std::string length = "Password too weak: Password must be at least 8 characters";
  const std::string mixture =
      "Password too weak: Password must contain uppercase, lowercase, and a number";
  struct Case {
    const char* password;
    std::string error;
  } cases[] = {
      {"", length},
      {"Abcde1!", length},  // 7 characters of every kind
      {"Äöüßé1x", length},  // 7 characters in 10 bytes
      {"Äöüßéèà1", ""},     // 8 characters, capital A with diaeresis counts
      {"abcdefgh", mixture},
      {"Abcdefg1", ""},
      {"ABCDEFG1", mixture},       // no lower case
      {"Abcdefgh", mixture},       // no digit
      {"Abcdefg\u0661", mixture},  // Arabic-Indic digit one is no ASCII digit
      {"\u0394\u03b4\u03b4\u03b4\u03b4\u03b4\u03b49", ""},  // Greek letters
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { encryption::validate_password_strength(c.password); }), c.error)
        << c.password;
}

// ---------------------------------------------------------------------------
// The file

TEST_F(EncryptionTest, WritesTheExactLayout) {
  EXPECT_EQ(vk::services::format_config(EncryptionConfig{}), kDisabledText);
  // An absent value is written as null and a present but empty one as [], so the two stay
  // distinguishable. Elements take one line each, at a deeper indent than their bracket.
  EncryptionConfig c{true, ByteString{0, 255}, ByteString{}};
  EXPECT_EQ(vk::services::format_config(c),
            "{\n"
            "  \"enabled\": true,\n"
            "  \"salt\": [\n"
            "    0,\n"
            "    255\n"
            "  ],\n"
            "  \"verification_hash\": []\n"
            "}");
}

TEST_F(EncryptionTest, MissingFileLoadsDisabledAndFirstSaveCreatesFoldersOwnerOnly) {
  // Two levels deep, and neither exists yet, so saving has to create the parent as well.
  fs::path nested = dir_ / "a" / "b";
  EncryptionService lock(nested);
  EXPECT_FALSE(lock.is_enabled());
  EXPECT_FALSE(lock.is_unlocked());
  lock.save_config();
  EXPECT_EQ(read_text(nested / "encryption.json"), kDisabledText);

  struct stat st;
  ASSERT_EQ(::stat((nested / "encryption.json").c_str(), &st), 0);
  // The mask drops the file type bits that stat returns along with the permissions, leaving read
  // and write for the owner and nothing for group or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Exactly one entry means that saving left no temporary file beside encryption.json.
  EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator{}), 1);

  // A data folder that is a file: loading finds no lock, saving reports it.
  write_text(dir_ / "plain", "x");
  EncryptionService under_file(dir_ / "plain");
  EXPECT_FALSE(under_file.is_enabled());
  EXPECT_EQ(error_of([&] { under_file.save_config(); }), "IO error: Not a directory");
}

TEST_F(EncryptionTest, ReadsLenientlyAndRefusesBadContent) {
  // The salt and enabled columns matter only for rows that load. In the last row the bad byte sits
  // in a member the reader otherwise ignores and is still refused, so the UTF-8 check covers the
  // whole text, and its message starts with "IO error" rather than "Serialization error".
  struct Case {
    const char* name;
    std::string text;
    std::string error;  // "" for a file that loads
    bool enabled = false;
    std::optional<ByteString> salt = std::nullopt;
  } cases[] = {
      {"only enabled", R"({"enabled": true})", "", true},
      {"any order, whitespace, unknown members",
       " {\n\t\"verification_hash\" : null , \"note\": {\"x\": [1]},\"salt\":[1, 2], "
       "\"enabled\":false } ",
       "", false, ByteString{1, 2}},
      {"missing enabled", R"({"salt": null, "verification_hash": null})",
       "Serialization error: missing field `enabled`"},
      {"enabled twice", R"({"enabled": true, "salt": null, "enabled": false})",
       "Serialization error: duplicate field `enabled`"},
      {"byte above 255", R"({"enabled": true, "salt": [1, 256]})",
       "Serialization error: invalid value: integer `256`, expected u8"},
      {"negative byte", R"({"enabled": true, "salt": [-1]})",
       "Serialization error: invalid value: integer `-1`, expected u8"},
      {"fractional byte", R"({"enabled": true, "verification_hash": [1.5]})",
       "Serialization error: invalid type: floating point `1.5`, expected u8"},
      {"bytes as text", R"({"enabled": true, "salt": "AQI="})",
       "Serialization error: invalid type: string \"AQI=\", expected a sequence"},
      {"enabled as text", R"({"enabled": "yes"})",
       "Serialization error: invalid type: string \"yes\", expected a boolean"},
      {"not an object", "[true, null, null]",
       "Serialization error: invalid type: sequence, expected struct EncryptionConfig"},
      {"not UTF-8", "{\"enabled\": true, \"note\": \"\xff\"}",
       "IO error: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    write_text(file(), c.text);
    std::string error;
    // error_of is not used here because the flags must be checked on the service while it exists.
    // If the constructor throws, those checks are skipped and only the message is compared.
    try {
      EncryptionService lock(dir_);
      EXPECT_EQ(lock.is_enabled(), c.enabled) << c.name;
      EXPECT_FALSE(lock.is_unlocked()) << c.name;
      EXPECT_EQ(lock.config().salt, c.salt) << c.name;
    } catch (const EncryptionError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.name;
  }

  // Syntax errors carry the reader's message without the library's tag.
  for (std::string text : {"", "{\"enabled\": false} x", "{\"enabled\": tru}"}) {
    write_text(file(), text);
    std::string error = error_of([&] { EncryptionService lock(dir_); });
    EXPECT_EQ(error.rfind("Serialization error: ", 0), 0u) << text << " -> " << error;
    EXPECT_EQ(error.find("[json.exception"), std::string::npos) << error;
  }

  // The file has to go first, since a directory cannot be created under a name in use. Opening
  // then finds a folder where the file should be, which is an error and not a disabled lock.
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_EQ(error_of([&] { EncryptionService lock(dir_); }), "IO error: Is a directory");
}

TEST_F(EncryptionTest, UnknownMembersAreGoneAfterTheNextSave) {
  write_text(file(), R"({"note": "hi", "enabled": false})");
  // Loading keeps just the known members, and saving writes from those, so "note" cannot survive
  // the round trip.
  EncryptionService(dir_).save_config();
  EXPECT_EQ(read_text(file()), kDisabledText);
}

TEST_F(EncryptionTest, EnabledFileHoldsSaltAndNonceFromTheRandomSourceInTheExactLayout) {
  // Numbers the bytes in the order they are drawn. enable takes 32 for the salt, 0 to 31, and then
  // 12 for the nonce, 32 to 43. Another draw before or between them would shift these values and
  // fail the test.
  uint8_t next = 0;
  RandomSourceGuard counter([&](uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) out[i] = next++;
  });
  EncryptionService lock(dir_);
  lock.enable(kPassword);
  EXPECT_TRUE(lock.is_unlocked());

  const auto& hash = *lock.config().verification_hash;
  // 12 bytes of nonce and 16 of tag leave 34 for the ciphertext. ASSERT stops the test here,
  // because the loop below indexes up to 61.
  ASSERT_EQ(hash.size(), 62u);
  std::string expected = "{\n  \"enabled\": true,\n  \"salt\": [\n";
  for (int i = 0; i < 32; ++i) expected += "    " + std::to_string(i) + (i < 31 ? ",\n" : "\n");
  expected += "  ],\n  \"verification_hash\": [\n";
  for (size_t i = 0; i < 62; ++i) {
    // Only the nonce has values known in advance. The other 50 bytes are taken from the config in
    // memory, so for them the test shows that file and memory agree.
    if (i < 12) {
      EXPECT_EQ(hash[i], 32 + i) << "nonce byte " << i;
    }
    expected += "    " + std::to_string(hash[i]) + (i < 61 ? ",\n" : "\n");
  }
  expected += "  ]\n}";
  EXPECT_EQ(read_text(file()), expected);

  struct stat st;
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// ---------------------------------------------------------------------------
// States

TEST_F(EncryptionTest, StateTable) {
  // Streamed into a failure message these appear as numbers, so "2 lock" means the lock operation
  // started from Unlocked.
  enum Start { Disabled, Locked, Unlocked, EnabledNoSalt, ShortSalt, ShortHash };
  using Op = std::function<void(EncryptionService&)>;
  const Op enable = [](auto& s) { s.enable(kPassword); };
  const Op enable_other = [](auto& s) { s.enable(kOther); };
  const Op unlock = [](auto& s) { s.unlock(kPassword); };
  const Op unlock_other = [](auto& s) { s.unlock(kOther); };
  const Op lock = [](auto& s) { s.lock(); };
  const Op disable = [](auto& s) { s.disable(kPassword); };
  const Op disable_other = [](auto& s) { s.disable(kOther); };
  const Op change = [](auto& s) { s.change_password(kPassword, kNew); };
  const Op change_wrong_old = [](auto& s) { s.change_password(kOther, kNew); };
  // Wrong old password and weak new one together. The expected answer is the weakness, which shows
  // that the new password is judged before the old one is tried. change_short_new on a disabled
  // lock shows the same against the enabled check.
  const Op change_weak_new = [](auto& s) { s.change_password(kOther, "abcdefgh"); };
  const Op change_short_new = [](auto& s) { s.change_password(kPassword, "Ab1"); };
  const Op enable_weak = [](auto& s) { s.enable("weakpassword"); };

  const std::string not_enabled = "Encryption not enabled";
  const std::string invalid = "Invalid password";
  const std::string already = "Encryption already enabled";
  const std::string too_short = "Password too weak: Password must be at least 8 characters";
  const std::string mixture =
      "Password too weak: Password must contain uppercase, lowercase, and a number";

  // Builds "[0,1,...,31]", a salt long enough for derivation, so that the ShortHash start gets
  // past that step and fails on the hash.
  std::string salt32 = "[";
  for (int i = 0; i < 32; ++i) salt32 += std::to_string(i) + (i < 31 ? "," : "]");
  // Derivation fails on the 3-byte salt before the hash, also too short, can matter.
  const std::string short_salt_text =
      R"({"enabled": true, "salt": [1, 2, 3], "verification_hash": [1]})";
  // 11 bytes, one less than a nonce, so opening the hash ends in "too short" and not in "Invalid
  // password".
  const std::string short_hash_text = R"({"enabled": true, "salt": )" + salt32 +
                                      R"(, "verification_hash": [1,2,3,4,5,6,7,8,9,10,11]})";

  // The flags are the state expected after the operation, and writes says whether the file's text
  // must differ. EnabledNoSalt shows that enabled alone does not make a usable lock: no password
  // opens it, yet enable may replace it. A wrong password on an unlocked lock is refused without
  // locking it.
  struct Case {
    Start start;
    const char* what;
    Op op;
    std::string error;
    bool enabled, unlocked, writes;
  } cases[] = {
      {Disabled, "unlock", unlock, not_enabled, false, false, false},
      {Disabled, "disable", disable, not_enabled, false, false, false},
      {Disabled, "change", change, not_enabled, false, false, false},
      {Disabled, "change to a weak password", change_short_new, too_short, false, false, false},
      {Disabled, "lock", lock, "", false, false, false},
      {Disabled, "enable weak", enable_weak, mixture, false, false, false},
      {Disabled, "enable", enable, "", true, true, true},
      {Locked, "enable again", enable_other, already, true, false, false},
      {Locked, "unlock", unlock, "", true, true, false},
      {Locked, "unlock wrong", unlock_other, invalid, true, false, false},
      {Locked, "disable wrong", disable_other, invalid, true, false, false},
      {Locked, "change wrong old", change_wrong_old, invalid, true, false, false},
      {Locked, "change weak new, wrong old", change_weak_new, mixture, true, false, false},
      {Locked, "lock", lock, "", true, false, false},
      {Locked, "disable", disable, "", false, false, true},
      {Unlocked, "unlock wrong", unlock_other, invalid, true, true, false},
      {Unlocked, "enable again", enable_other, already, true, true, false},
      {Unlocked, "lock", lock, "", true, false, false},
      {EnabledNoSalt, "unlock", unlock, invalid, true, false, false},
      {EnabledNoSalt, "disable", disable, invalid, true, false, false},
      {EnabledNoSalt, "enable replaces it", enable, "", true, true, true},
      {ShortSalt, "unlock", unlock, "Key derivation failed: Salt is too short", true, false, false},
      {ShortHash, "unlock", unlock, "Decryption failed: Ciphertext too short", true, false, false},
  };
  for (const auto& c : cases) {
    // Each case starts without a file, and for Disabled it stays that way: a missing file is the
    // disabled start.
    fs::remove(file());
    switch (c.start) {
      case Disabled:
        break;
      case Locked:
      case Unlocked:
        write_text(file(), *enabled_text_);
        break;
      case EnabledNoSalt:
        write_text(file(), R"({"enabled": true})");
        break;
      case ShortSalt:
        write_text(file(), short_salt_text);
        break;
      case ShortHash:
        write_text(file(), short_hash_text);
        break;
    }
    EncryptionService lock(dir_);
    // A loaded lock starts locked, so Unlocked uses the same file as Locked plus one successful
    // unlock. This must precede the snapshots below, which describe the state just before the
    // operation.
    if (c.start == Unlocked) lock.unlock(kPassword);
    const auto before = read_text(file());
    const EncryptionConfig config_before = lock.config();

    EXPECT_EQ(error_of([&] { c.op(lock); }), c.error) << c.start << " " << c.what;
    EXPECT_EQ(lock.is_enabled(), c.enabled) << c.start << " " << c.what;
    EXPECT_EQ(lock.is_unlocked(), c.unlocked) << c.start << " " << c.what;
    // With no file, before is nullopt, so creating one counts as a write and a refused operation
    // must not leave even an empty file.
    EXPECT_EQ(read_text(file()) != before, c.writes) << c.start << " " << c.what;
    if (c.writes) {
      // A new service reads the file again, so this catches a change that reached memory but not
      // the disk, or the other way round.
      EXPECT_EQ(lock.config(), EncryptionService(dir_).config()) << c.start << " " << c.what;
    } else {
      EXPECT_EQ(lock.config(), config_before) << c.start << " " << c.what;
    }
  }
}

TEST_F(EncryptionTest, RoundTripEnableLockUnlockChangeDisable) {
  {
    EncryptionService lock(dir_);
    lock.enable(kPassword);
    lock.lock();
    EXPECT_TRUE(lock.is_enabled());
    EXPECT_FALSE(lock.is_unlocked());
  }
  EncryptionService restarted(dir_);  // an enabled lock starts locked
  EXPECT_TRUE(restarted.is_enabled());
  EXPECT_FALSE(restarted.is_unlocked());
  restarted.unlock(kPassword);
  EXPECT_TRUE(restarted.is_unlocked());

  // A copy, needed because the change below alters the config. Both salt and hash must differ
  // afterwards, so the new password is not paired with the old salt.
  const EncryptionConfig before = restarted.config();
  restarted.change_password(kPassword, kNew);
  EXPECT_TRUE(restarted.is_unlocked());
  EXPECT_NE(restarted.config().salt, before.salt);
  EXPECT_NE(restarted.config().verification_hash, before.verification_hash);

  // Loads from disk, which shows that the new password was saved and the old one no longer opens
  // the lock.
  EncryptionService after_change(dir_);
  EXPECT_EQ(error_of([&] { after_change.unlock(kPassword); }), "Invalid password");
  EXPECT_FALSE(after_change.is_unlocked());
  after_change.unlock(kNew);
  EXPECT_TRUE(after_change.is_unlocked());

  EXPECT_EQ(error_of([&] { after_change.disable(kPassword); }), "Invalid password");
  // Works only because the refused attempt above left the lock enabled. Afterwards salt and hash
  // are null in the file, with nothing of the old lock kept.
  after_change.disable(kNew);
  EXPECT_FALSE(after_change.is_enabled());
  EXPECT_FALSE(after_change.is_unlocked());
  EXPECT_EQ(read_text(file()), kDisabledText);

  EncryptionService after_disable(dir_);
  EXPECT_FALSE(after_disable.is_enabled());
  EXPECT_EQ(error_of([&] { after_disable.unlock(kNew); }), "Encryption not enabled");
}

// ---------------------------------------------------------------------------
// Failed writes

// Makes every write beyond a few bytes fail with EFBIG, which holds for root
// too, and keeps the signal that would otherwise end the process away.
class FileSizeLimit {
 public:
  // The limit holds for the whole process, so keep the object's scope as small as possible: other
  // output to regular files would fail too.
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // Must come before the limit is lowered. With the signal ignored, a write past the limit
    // returns EFBIG; with the default action it would end the test process.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved_;
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without privileges. 16 bytes is less than even the disabled text needs.
    tiny.rlim_cur = 16;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  // The reverse order: the limit is lifted first, so at no point is it in force without the signal
  // being ignored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

TEST_F(EncryptionTest, FailedWriteKeepsTheOldFileAndTheOldState) {
  using Op = std::function<void(EncryptionService&)>;
  // enabled and unlocked are the state expected after the failed write. The two enabled starts are
  // locked, so disable stays locked although its password was right.
  struct Case {
    const char* what;
    std::string start_text;
    Op op;
    bool enabled, unlocked;
  } cases[] = {
      {"enable", kDisabledText, [](auto& s) { s.enable(kPassword); }, false, false},
      {"disable", *enabled_text_, [](auto& s) { s.disable(kPassword); }, true, false},
      // The accepted old password leaves the lock unlocked under the old key.
      {"change", *enabled_text_, [](auto& s) { s.change_password(kPassword, kNew); }, true, true},
  };
  for (const auto& c : cases) {
    write_text(file(), c.start_text);
    EncryptionService lock(dir_);
    const EncryptionConfig config_before = lock.config();
    std::string error;
    {
      // Covers the operation alone. The start file is written before and the checks run after,
      // when reading, writing and reporting work normally again.
      FileSizeLimit limit;
      error = error_of([&] { c.op(lock); });
    }
    EXPECT_EQ(error, "IO error: File too large") << c.what;
    EXPECT_EQ(read_text(file()), c.start_text) << c.what;
    // No partly written temporary file may stay behind next to the old file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1) << c.what;
    EXPECT_EQ(lock.config(), config_before) << c.what;
    EXPECT_EQ(lock.is_enabled(), c.enabled) << c.what;
    EXPECT_EQ(lock.is_unlocked(), c.unlocked) << c.what;
  }
}

}  // namespace
