/*
 * Composes the message for each error kind and hands the finished text to the base class, which is
 * built before the kind is stored. Three kinds have fixed texts and drop the detail.
 */
#include "services/encryption_error.h"

namespace vk::services {

namespace {

std::string text_of(EncryptionError::Kind kind, const std::string& detail) {
  using K = EncryptionError::Kind;
  switch (kind) {
    case K::Encryption:
      return "Encryption failed: " + detail;
    case K::Decryption:
      return "Decryption failed: " + detail;
    case K::KeyDerivation:
      return "Key derivation failed: " + detail;
    case K::WrongPassword:
      return "Invalid password";
    case K::WeakPassword:
      return "Password too weak: " + detail;
    case K::NotEnabled:
      return "Encryption not enabled";
    case K::AlreadyEnabled:
      return "Encryption already enabled";
    case K::Io:
      return "IO error: " + detail;
    case K::Serialization:
      return "Serialization error: " + detail;
  }
  // Reached only by a value outside the enumerators; without a default label, compilers can warn
  // when a new kind lacks its case.
  return "Encryption failed: " + detail;
}

}  // namespace

EncryptionError::EncryptionError(Kind kind, const std::string& detail)
    : base::Error(text_of(kind, detail)), kind_(kind) {}

}  // namespace vk::services
