/*
 * Mixes the message into four 64-bit words, one absorb per whole eight bytes and one for the tail,
 * then xors them into the result.
 */
#include "services/importer/siphash.h"

#include <bit>
#include <cstring>

namespace vk::services::importer {

namespace {

struct State {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void absorb(uint64_t m, int c_rounds) {
    v3 ^= m;
    for (int i = 0; i < c_rounds; ++i) round();
    v0 ^= m;
  }
};

// Assembles the word by shifts, so host byte order and the alignment of p do not matter; n may be
// 0 to 8, and 0 gives 0.
uint64_t load_le(const unsigned char* p, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t(p[i]) << (8 * i);
  return w;
}

}  // namespace

uint64_t siphash(uint64_t k0, uint64_t k1, std::string_view message, int c_rounds, int d_rounds) {
  State s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
          k1 ^ 0x7465646279746573ull};
  const auto* p = reinterpret_cast<const unsigned char*>(message.data());
  const size_t n = message.size();
  const size_t whole = n - n % 8;
  for (size_t i = 0; i < whole; i += 8) s.absorb(load_le(p + i, 8), c_rounds);
  // At most seven bytes are left over, so they never touch the length byte: 11 bytes leave three,
  // under a top byte of 11.
  uint64_t last = (uint64_t(n) << 56) | load_le(p + whole, n - whole);
  s.absorb(last, c_rounds);
  s.v2 ^= 0xff;
  for (int i = 0; i < d_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace vk::services::importer
