/*
 * Converts between bytes and text by regrouping bits, three bytes to four characters of 6 bits
 * each. Both directions rest on kAlphabet: encode indexes it, and decode looks characters up in
 * kValues, its inverse built at compile time. decode stops at the first fault and returns no
 * partial bytes.
 */
#include "net/base64.h"

#include <array>
#include <cstdint>

namespace vk::net::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks bytes outside the alphabet, "=" among them. The index is cast because a plain char may
// be negative.
constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return v;
}
constexpr auto kValues = make_values();

std::string describe(unsigned char c) {
  if (c >= 0x21 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The 8 bits are padded with zeros to 12: 0x41 gives 16 and 16, hence "QQ==".
    uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t n =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text, std::string* error) {
  if (text.size() % 4 != 0) {
    fail(error, "invalid length " + std::to_string(text.size()) + " (not a multiple of 4)");
    return std::nullopt;
  }
  size_t padding = 0;
  // At most two "=" are taken off; a third stays in the data and is refused by the table lookup.
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  const size_t data_end = text.size() - padding;

  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < data_end; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int8_t v = kValues[c];
    if (v < 0) {
      fail(error, (c == '=' ? std::string("padding '='") : "invalid character " + describe(c)) +
                      " at offset " + std::to_string(i));
      return std::nullopt;
    }
    // Old bits are left in acc and shift out at the top; bits counts the unwritten ones, and the
    // mask picks the byte. For "QQ==", 16 and 16 make 1040 with 12 bits: 1040 >> 4 is 65, and 4
    // zero bits remain.
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // What is left over must be the zero bits a canonical writer leaves.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "QR==" ends with acc 1041, whose low 4 bits are 1. Bits left over mean a character was read,
    // so data_end - 1 cannot wrap.
    fail(error,
         "non-zero unused bits in the last character at offset " + std::to_string(data_end - 1));
    return std::nullopt;
  }
  return out;
}

}  // namespace vk::net::base64
