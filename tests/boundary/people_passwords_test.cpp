/*
 * Checks the rules a new password must meet and the hashing and verifying of stored passwords.
 * Strength is judged in characters and refused with one sentence at a time, length before
 * character classes. Hashes carry their own variant, costs and salt, so verification needs only
 * the stored string and the password, and a stored string it cannot use counts as a mismatch.
 */
#include <argon2.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "boundary/boundary_error.h"
#include "boundary/password_hash.h"
#include "boundary/password_strength.h"

using namespace vk::boundary;

namespace {

const std::string kTooShort = "Password must be at least 8 characters.";
const std::string kClasses =
    "Password must contain an uppercase letter, a lowercase letter, and a number.";

// The refusal's sentence, or "" when the password passes.
std::string strength(const std::string& password) {
  try {
    validate_password_strength(password);
    return "";
  } catch (const BoundaryError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Invalid);
    return e.sentence();
  }
}

// A PHC string made directly by the library with other costs or variants.
std::string library_hash(argon2_type type, uint32_t m, uint32_t t, const std::string& password) {
  // A fixed salt makes the result the same on each run.
  const uint8_t salt[16] = {7, 1, 4, 2, 8, 5, 7, 1, 4, 2, 8, 5, 7, 1, 4, 2};
  std::string out(argon2_encodedlen(t, m, 1, sizeof salt, 32, type), '\0');
  EXPECT_EQ(argon2_hash(t, m, 1, password.data(), password.size(), salt, sizeof salt, nullptr, 32,
                        out.data(), out.size(), type, ARGON2_VERSION_13),
            ARGON2_OK);
  // The library's length includes the terminating zero, which must go, or it would become part of
  // the stored string.
  out.resize(out.find('\0'));
  return out;
}

}  // namespace

TEST(PasswordStrength, LengthInCharactersThenTheThreeClasses) {
  struct Case {
    const char* password;
    const std::string& expected;
  };
  const std::string ok;
  // Lengths count characters, not bytes: the first umlaut case has 8 characters in 9 bytes. Its
  // literal is split because the hex escape would otherwise swallow the letters b to f that
  // follow. The last case reaches 8 only with its four spaces.
  const Case cases[] = {
      {"Abcdefg1", ok},
      {"Ab1", kTooShort},  // short wins even with every class
      {"", kTooShort},
      {"abcdefgh1", kClasses},  // no uppercase
      {"ABCDEFGH1", kClasses},  // no lowercase
      {"Abcdefghi", kClasses},  // no digit
      {"\xC3\x84"
       "bcdefg1",
       ok},  // Ä is the only uppercase letter
      {"\xCE\xA3\xCF\x83\xCF\x83\xCF\x83\xCF\x83\xCF\x83\xCF\x83"
       "1",
       ok},                           // Σσσσσσσ1
      {"Abcdefg\xD9\xA1", kClasses},  // an Arabic-Indic one is not an ASCII digit
      // Seven letters in fourteen bytes: still seven characters.
      {"\xC3\x84\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9", kTooShort},
      {"  Abc1  ", ok},  // never trimmed: the spaces count
  };
  for (const auto& c : cases) EXPECT_EQ(strength(c.password), c.expected) << c.password;
}

TEST(PasswordHash, IsArgon2idInPhcFormWithAFreshSaltAndVerifies) {
  std::string a = hash_password("Correct horse 9");
  std::string b = hash_password("Correct horse 9");
  // Unpadded base64 turns a 16-byte salt into 22 characters and a 32-byte hash into 43.
  const std::regex phc(
      R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43})");
  EXPECT_TRUE(std::regex_match(a, phc)) << a;
  // The text before the salt is 31 characters long and the same in both, so 52 characters end
  // inside the salt and a difference can only come from there.
  EXPECT_NE(a.substr(0, 52), b.substr(0, 52));  // the salts differ

  EXPECT_TRUE(verify_password(a, "Correct horse 9"));
  EXPECT_TRUE(verify_password(b, "Correct horse 9"));
  EXPECT_FALSE(verify_password(a, "correct horse 9"));
  EXPECT_FALSE(verify_password(a, "Correct horse 9 "));
}

TEST(PasswordHash, VerifiesUnderTheParametersWrittenInTheString) {
  // These costs are far below the ones hash_password writes, and the second string is another
  // variant, so both must be taken from the string.
  EXPECT_TRUE(verify_password(library_hash(Argon2_id, 64, 1, "Other 1a"), "Other 1a"));
  EXPECT_TRUE(verify_password(library_hash(Argon2_i, 32, 3, "Other 1a"), "Other 1a"));
  EXPECT_FALSE(verify_password(library_hash(Argon2_id, 64, 1, "Other 1a"), "Other 1b"));
}

TEST(PasswordHash, AnythingButAMatchingPhcStringIsFalseNeverAnError) {
  std::string good = library_hash(Argon2_id, 64, 1, "Secret 1x");
  std::string flipped = good;
  // The replacement depends on the present last character, so the string is sure to change.
  flipped.back() = flipped.back() == 'A' ? 'B' : 'A';
  std::string with_nul = good;
  // A string object keeps its full length past the zero, while a C function would see it end
  // there.
  with_nul.insert(20, 1, '\0');
  for (const std::string& stored :
       {std::string(), std::string("Secret 1x"), std::string("$argon2id$"),
        std::string("$argon2id$v=19$m=64,t=1,p=1$c2FsdA$"), std::string("$2b$12$abcdefghijk"),
        std::string("$argon2x$v=19$m=64,t=1,p=1$c2FsdHNhbHQ$aGFzaA"), flipped, with_nul,
        good.substr(0, good.size() - 5)})
    EXPECT_FALSE(verify_password(stored, "Secret 1x")) << stored;
  // The undamaged string still verifies, so the refusals above come from the damage.
  EXPECT_TRUE(verify_password(good, "Secret 1x"));
}
