// Base64 of the standard alphabet ("+" and "/", padded with "=").
//
// encode never fails. decode is strict: it accepts only the canonical
// encoding of some byte string, so every byte string has exactly one text
// that decodes to it. It refuses white space, characters outside the
// alphabet, a length that is not a multiple of 4, padding anywhere but at the
// end (at most two "="), and unused bits of the last character that are not
// zero ("QQ==" decodes, "QR==" does not). The library decoders at hand read
// such texts leniently; a stored identity must read back exactly as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vk::net::base64 {

std::string encode(std::string_view bytes);

// The bytes, or nullopt with *error (when given) describing the first fault,
// e.g. "invalid character '*' at offset 3".
std::optional<std::string> decode(std::string_view text, std::string* error = nullptr);

}  // namespace vk::net::base64
