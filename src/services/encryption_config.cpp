/*
 * Moves the lock's configuration between memory and its JSON file. Saving formats the text,
 * creates the folders and then writes; loading queries the file's status, reads it, checks the
 * encoding and parses. Byte strings pass through the Kind specialisation as integer arrays, and
 * fields() supplies the member names. Reported system errors become Io, while parsing and
 * formatting errors become Serialization.
 */
#include "services/encryption_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "base/file.h"
#include "base/utf8.h"
#include "models/json_depth.h"
#include "services/encryption_error.h"

namespace vk::models {

services::ByteString Kind<services::ByteString>::decode(const Json& v) {
  if (!v.is_array()) codec::invalid_type(v, "a sequence");
  services::ByteString out;
  out.reserve(v.size());
  for (const auto& e : v) {
    // The unsigned test must come first, because is_number_integer is also true for unsigned
    // values. So 255 is stored, 256 is refused as out of range, -1 reaches the second branch, and
    // 1.0 or a string is refused as the wrong type.
    if (e.is_number_unsigned()) {
      auto n = e.get<uint64_t>();
      if (n > 255) codec::invalid_value(e, "u8");
      out.push_back(static_cast<uint8_t>(n));
    } else if (e.is_number_integer()) {
      codec::invalid_value(e, "u8");  // negative
    } else {
      codec::invalid_type(e, "u8");
    }
  }
  return out;
}

OrderedJson Kind<services::ByteString>::encode(const services::ByteString& b) {
  OrderedJson a = OrderedJson::array();
  for (uint8_t x : b) a.push_back(static_cast<unsigned>(x));
  return a;
}

}  // namespace vk::models

namespace vk::services {

namespace {

using models::Json;
using Kind = EncryptionError::Kind;

[[noreturn]] void throw_os_error(int err) { throw EncryptionError(Kind::Io, std::strerror(err)); }

std::string read_whole_file(const std::filesystem::path& path) {
  // The largest possible cap, so in effect the size is not limited.
  base::FileRead read = base::read_file_capped(path, UINT64_MAX);
  if (read.error != 0) throw_os_error(read.error);
  return std::move(read.bytes);
}

// Creates the missing folders above path, outermost first.
void create_parent_folders(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  // Climbs until a folder exists. For /a/b/c/encryption.json with only /a present it collects
  // /a/b/c and then /a/b, and the loop below goes backwards so that /a/b is made first.
  for (auto dir = path.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) break;
    if (errno != ENOENT) throw_os_error(errno);
    missing.push_back(dir);
    // The root is its own parent, so without this the loop would not end there.
    if (dir == dir.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because something else may create the folder between the stat and this
    // call.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw_os_error(errno);
  }
}

}  // namespace

const models::FieldTable<EncryptionConfig>& EncryptionConfig::fields() {
  static const models::FieldTable<EncryptionConfig> s(
      "EncryptionConfig",
      {
          models::field("enabled", &EncryptionConfig::enabled),
          models::field("salt", &EncryptionConfig::salt),
          models::field("verification_hash", &EncryptionConfig::verification_hash),
      });
  return s;
}

std::string format_config(const EncryptionConfig& config) {
  try {
    return models::encode(config).dump(2);
  } catch (const nlohmann::json::exception& e) {
    throw EncryptionError(Kind::Serialization, e.what());
  }
}

EncryptionConfig parse_config(std::string_view text) {
  // The tree keeps one value per key, so a repeated member has to be caught
  // while parsing. Depth 1 keys are the members of a top-level object.
  std::set<std::string> seen;
  // Noted rather than thrown from the callback, so a syntax error later in the text is reported in
  // preference to the repeat. The first repeated name is the one kept.
  std::optional<std::string> repeated;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    models::refuse_deep_container(depth, event);
    if (event == Json::parse_event_t::key && depth == 1 && !repeated) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!seen.insert(key).second) repeated = key;
    }
    return true;
  };
  try {
    Json doc = Json::parse(text.begin(), text.end(), watch);
    if (repeated) models::codec::duplicate_field(*repeated);
    if (!doc.is_object()) models::codec::invalid_type(doc, "struct EncryptionConfig");
    return models::decode<EncryptionConfig>(doc);
  } catch (const models::DecodeError& e) {
    throw EncryptionError(Kind::Serialization, e.what());
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag.
    std::string_view msg = e.what();
    // A message without both the leading bracket and the "] " is passed on whole.
    if (auto end = msg.find("] ");
        !msg.empty() && msg.front() == '[' && end != std::string_view::npos)
      msg.remove_prefix(end + 2);
    throw EncryptionError(Kind::Serialization, std::string(msg));
  }
}

EncryptionConfig load_config_file(const std::filesystem::path& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return EncryptionConfig{};
  std::string text = read_whole_file(path);
  // Checked before parsing so that bad encoding is reported as Io rather than as the parser's
  // Serialization error.
  if (!base::is_valid_utf8(text))
    throw EncryptionError(Kind::Io, "stream did not contain valid UTF-8");
  return parse_config(text);
}

void save_config_file(const std::filesystem::path& path, const EncryptionConfig& config) {
  // Formatting comes first, so a failure there happens before any folder or file is touched.
  const std::string text = format_config(config);
  create_parent_folders(path);

  if (auto failure = base::write_file_atomically(path, text)) throw_os_error(failure->error);
}

}  // namespace vk::services
