// EncryptionError: the one error type of the password lock. Its what() is the
// text shown to the user; kind() tells the variants apart for callers that
// must react to one of them. Every text lives in encryption_error.cpp.
#pragma once

#include <string>

#include "base/error.h"

namespace vk::services {

class EncryptionError : public base::Error {
 public:
  enum class Kind {
    Encryption,      // "Encryption failed: {detail}"
    Decryption,      // "Decryption failed: {detail}"
    KeyDerivation,   // "Key derivation failed: {detail}"
    WrongPassword,   // "Invalid password"
    WeakPassword,    // "Password too weak: {detail}"
    NotEnabled,      // "Encryption not enabled"
    AlreadyEnabled,  // "Encryption already enabled"
    Io,              // "IO error: {detail}"
    Serialization,   // "Serialization error: {detail}"
  };

  // detail is ignored by the variants whose text has no place for it.
  explicit EncryptionError(Kind kind, const std::string& detail = {});

  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

}  // namespace vk::services
