// The text of OpenSSL's newest queued error (and the queue emptied), or the
// fallback when nothing was queued.
#pragma once

#include <string>

namespace vk::net {

std::string openssl_error_text(const std::string& fallback);

}  // namespace vk::net
