// Record ids: random version-4 UUIDs in lower-case hyphenated form, drawn from
// a cryptographically secure source. Ids are carried as exact text and never
// parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vk::models {

std::string new_record_id();

// Fills the buffer with secure random bytes (OpenSSL RAND_bytes); throws
// std::runtime_error when the source fails. Tests may replace the source.
void random_bytes(uint8_t* out, size_t n);
void set_random_source(std::function<void(uint8_t*, size_t)> source);

}  // namespace vk::models
