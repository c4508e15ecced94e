// Record ids: random version-4 UUIDs in lower-case hyphenated form, drawn from
// a cryptographically secure source. Ids are carried as exact text and never
// parsed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vk::models {

std::string new_record_id();
// n new ids at once: one draw from the source for all of them, which costs
// far less than n draws when a bulk writer needs thousands.
std::vector<std::string> new_record_ids(size_t n);

// Fills the buffer with secure random bytes (base/crypto.h); throws
// std::runtime_error when the source fails. Tests may replace the source.
void random_bytes(uint8_t* out, size_t n);
void set_random_source(std::function<void(uint8_t*, size_t)> source);

}  // namespace vk::models
