// EncryptionConfig: the whole persistent state of the password lock, and its
// file encryption.json.
//
// Written form: pretty-printed JSON with two-space indentation, always the
// three members enabled, salt, verification_hash in that order, a byte string
// as an array of integers 0..255 (one per line), an absent one as null, and
// no line break after the closing brace.
// Read form: members in any order and with any whitespace; unknown members
// are ignored; salt and verification_hash may be missing or null; enabled is
// required; a member named twice, an element outside 0..255 or anything that
// is not such an object is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/record_codec.h"

namespace vk::services {

// A byte string; its own type so that the codec writes it as an array of
// integers.
struct ByteString : std::vector<uint8_t> {
  using std::vector<uint8_t>::vector;
};

struct EncryptionConfig {
  bool enabled = false;
  std::optional<ByteString> salt;
  std::optional<ByteString> verification_hash;

  static const models::FieldTable<EncryptionConfig>& fields();
  friend bool operator==(const EncryptionConfig&, const EncryptionConfig&) = default;
};

// The text of the file for this configuration.
std::string format_config(const EncryptionConfig& config);

// Parses the file's text; throws EncryptionError (Serialization) carrying the
// reader's message.
EncryptionConfig parse_config(std::string_view text);

// Loads the file at path. A file whose status cannot be read (absent, or any
// other failure of that query) gives the default configuration. A file that
// cannot be read or is not UTF-8 throws EncryptionError (Io); one that does
// not parse throws EncryptionError (Serialization).
EncryptionConfig load_config_file(const std::filesystem::path& path);

// Writes the configuration to path atomically: missing folders are created
// (mode 0700), the text goes to a temporary file beside the target (mode
// 0600), which is synced and renamed over the target. On failure the target
// keeps its previous content, the temporary file is removed and
// EncryptionError (Io) is thrown.
void save_config_file(const std::filesystem::path& path, const EncryptionConfig& config);

}  // namespace vk::services

namespace vk::models {

template <>
struct Kind<services::ByteString> {
  static services::ByteString decode(const Json& v);
  static OrderedJson encode(const services::ByteString& b);
};

}  // namespace vk::models
