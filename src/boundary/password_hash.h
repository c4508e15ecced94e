// Password hashes: Argon2id in the PHC string form
//   $argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>
// with a fresh 16-byte salt from the secure random source and a 32-byte
// output, both in unpadded standard base64 (22 and 43 characters). Each
// derivation costs about 19 MiB of memory and two passes over it.
//
// Neither function takes a lock or touches the store; callers run them
// outside the database's connection lock, so one slow sign-in never holds
// up other operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vk::boundary {

// The PHC string of the password's UTF-8 bytes. A failure of the random
// source or of the derivation is BoundaryError internal, "Could not secure
// that password: <reason>".
std::string hash_password(std::string_view password);

// True when `phc` is a PHC string of Argon2id, Argon2i or Argon2d and the
// password derives to its output under the variant, version, parameters and
// salt written in it (compared in constant time). Anything that does not
// parse, or any failure, is false; never throws.
bool verify_password(std::string_view phc, std::string_view password) noexcept;

// Argon2 derivations run by this process so far (hashing and verifying), so
// tests can tell how much work a sign-in did.
uint64_t argon2_runs() noexcept;

}  // namespace vk::boundary
