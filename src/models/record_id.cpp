/*
 * Builds version-4 UUID texts from 16 random bytes each, singly or in bulk. Both ways draw through
 * random_bytes, which uses the replacement source if one is set and the crypto library otherwise.
 * The replacement is shared by all threads, so one mutex guards it.
 */
#include "models/record_id.h"

#include <algorithm>
#include <stdexcept>

#include "base/crypto.h"
#include "base/mutex.h"

namespace vk::models {
namespace {
base::Mutex& source_mutex() {
  static base::Mutex m;
  return m;
}
std::function<void(uint8_t*, size_t)>& source() VK_REQUIRES(source_mutex()) {
  static std::function<void(uint8_t*, size_t)> f;
  return f;
}
}  // namespace

void random_bytes(uint8_t* out, size_t n) {
  {
    // Held while the replacement runs, so its calls never overlap; released before the crypto
    // draw.
    base::MutexLock lock(source_mutex());
    if (source()) {
      source()(out, n);
      return;
    }
  }
  if (!base::crypto::fill_random(out, n))
    throw std::runtime_error("the secure random source failed");
}

// An empty function brings back the crypto source.
void set_random_source(std::function<void(uint8_t*, size_t)> s) {
  base::MutexLock lock(source_mutex());
  source() = std::move(s);
}

namespace {

std::string id_from_bytes(uint8_t* b) {
  // Byte 0xff becomes 0x4f here, and 0xbf on the next line.
  b[6] = uint8_t((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = uint8_t((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[b[i] >> 4]);
    out.push_back(hex[b[i] & 15]);
  }
  return out;
}

}  // namespace

std::string new_record_id() {
  uint8_t b[16];
  random_bytes(b, sizeof b);
  return id_from_bytes(b);
}

std::vector<std::string> new_record_ids(size_t n) {
  std::vector<uint8_t> bytes(n * 16);
  // The source takes an int count: draw in pieces well inside it.
  constexpr size_t kPiece = size_t{1} << 24;
  for (size_t at = 0; at < bytes.size(); at += kPiece)
    random_bytes(bytes.data() + at, std::min(kPiece, bytes.size() - at));
  std::vector<std::string> ids;
  ids.reserve(n);
  // Id i owns bytes 16*i to 16*i+15, which are changed in place.
  for (size_t i = 0; i < n; ++i) ids.push_back(id_from_bytes(bytes.data() + 16 * i));
  return ids;
}

}  // namespace vk::models
