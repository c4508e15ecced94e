// SipHash as published by Aumasson and Bernstein: 64-bit output, 128-bit key
// (k0 = key bytes 0..7, k1 = bytes 8..15, both little-endian). The message
// is read as little-endian 64-bit words; the last word holds the leftover
// bytes and, in its top byte, the length modulo 256.
#pragma once

#include <cstdint>
#include <string_view>

namespace vk::services::importer {

// `c_rounds` compression rounds per word, `d_rounds` finalisation rounds.
uint64_t siphash(uint64_t k0, uint64_t k1, std::string_view message, int c_rounds, int d_rounds);

// SipHash-1-3, the variant of the import identity.
inline uint64_t siphash13(uint64_t k0, uint64_t k1, std::string_view message) {
  return siphash(k0, k1, message, 1, 3);
}

}  // namespace vk::services::importer
