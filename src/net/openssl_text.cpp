/*
 * Reads this thread's OpenSSL error queue dry; ERR_get_error hands out the oldest entry first, so
 * the last is newest.
 */
#include "net/openssl_text.h"

#include <openssl/err.h>

namespace vk::net {

std::string openssl_error_text(const std::string& fallback) {
  unsigned long code = 0, newest = 0;
  while ((code = ERR_get_error()) != 0) newest = code;
  if (newest == 0) return fallback;
  const char* reason = ERR_reason_error_string(newest);
  return reason ? reason : fallback;
}

}  // namespace vk::net
