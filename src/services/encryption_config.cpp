#include "services/encryption_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "models/json_depth.h"
#include "services/encryption_error.h"

namespace vk::models {

services::ByteString Kind<services::ByteString>::decode(const Json& v) {
  if (!v.is_array()) codec::invalid_type(v, "a sequence");
  services::ByteString out;
  out.reserve(v.size());
  for (const auto& e : v) {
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

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s) {
  size_t i = 0, n = s.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::string read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_os_error(errno);
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      throw_os_error(err);
    }
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return text;
}

// Creates the missing folders above path, outermost first.
void create_parent_folders(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  for (auto dir = path.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) break;
    if (errno != ENOENT) throw_os_error(errno);
    missing.push_back(dir);
    if (dir == dir.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw_os_error(errno);
  }
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      throw_os_error(errno);
    }
    text.remove_prefix(static_cast<size_t>(put));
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
  if (!is_valid_utf8(text)) throw EncryptionError(Kind::Io, "stream did not contain valid UTF-8");
  return parse_config(text);
}

void save_config_file(const std::filesystem::path& path, const EncryptionConfig& config) {
  const std::string text = format_config(config);
  create_parent_folders(path);

  std::filesystem::path dir = path.parent_path();
  std::string tmp = ((dir.empty() ? std::filesystem::path(".") : dir) /
                     ("." + path.filename().string() + ".tmp-XXXXXX"))
                        .string();
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // created with mode 0600
  if (fd < 0) throw_os_error(errno);
  try {
    if (::fchmod(fd, 0600) != 0) throw_os_error(errno);
    write_all(fd, text);
    if (::fsync(fd) != 0) throw_os_error(errno);
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) throw_os_error(errno);
    if (::rename(tmp.c_str(), path.c_str()) != 0) throw_os_error(errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // The new file is in place; syncing the folder only makes the rename
  // survive a power loss, so a failure here is not the save's failure.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace vk::services
