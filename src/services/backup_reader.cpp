#include "services/backup_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "models/json_depth.h"
#include "services/backup_error.h"

namespace vk::services::backup {

namespace {

// A descriptor read from its start, refusing more than max_bytes.
class FileBytes : public ByteSource {
 public:
  FileBytes(int fd, uint64_t size, uint64_t max_bytes)
      : fd_(fd), size_(size), max_bytes_(max_bytes) {}
  size_t piece_size() const override {
    return static_cast<size_t>(std::clamp<uint64_t>(size_ + 1, 4096, kLargestPiece));
  }
  size_t read(char* to, size_t most) override {
    for (;;) {
      const ssize_t n = ::pread(fd_, to, most, static_cast<off_t>(read_));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw BackupError::os_error(errno);
      }
      read_ += static_cast<uint64_t>(n);
      if (read_ > max_bytes_) throw BackupError::file_too_large(max_bytes_);
      return static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  uint64_t size_;  // as the file's status gave it
  uint64_t max_bytes_;
  uint64_t read_ = 0;
};

class TextBytes : public ByteSource {
 public:
  explicit TextBytes(std::string_view text) : text_(text) {}
  size_t piece_size() const override {
    return std::clamp<size_t>(text_.size() + 1, 4096, kLargestPiece);
  }
  size_t read(char* to, size_t most) override {
    const size_t n = std::min(most, text_.size());
    std::memcpy(to, text_.data(), n);
    text_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view text_;
};

// Whether the bytes are UTF-8, read in pieces (a sequence may span two).
bool source_is_utf8(ByteSource& source) {
  std::string piece;
  std::vector<char> buffer(source.piece_size());
  for (;;) {
    const size_t n = source.read(buffer.data(), buffer.size());
    if (n == 0) return piece.empty();
    piece.append(buffer.data(), n);
    const size_t valid = base::valid_utf8_prefix(piece);
    // What is left may be the start of a sequence the next piece ends.
    if (piece.size() - valid >= 4) return false;
    piece.erase(0, valid);
  }
}

// The document's read form checked in one pass over the bytes, keeping
// where the metadata and the list elements lie. It answers false for
// anything the library's reader with the document's rules would refuse
// (and for nothing else); it names no fault.
//
// Containers nest at most kMaxJsonDepth deep, so the recursion is bounded.
class Scanner {
 public:
  struct Span {
    uint64_t begin = 0, end = 0;
  };
  using Lists = std::array<std::vector<Span>, kBackupListKeys.size()>;

  Scanner(ByteSource& source, bool keep_elements)
      : source_(source), keep_elements_(keep_elements), buffer_(source.piece_size()) {
    p_ = end_ = buffer_start();
    // One set of keys per depth, never moved while an object holds its own.
    keys_.resize(static_cast<size_t>(models::kMaxJsonDepth) + 1);
  }

  bool document(Span& metadata, Lists& lists) {
    if (peek() == 0xEF) {  // a byte order mark, which the library skips
      for (int b : {0xEF, 0xBB, 0xBF})
        if (next() != b) return false;
    }
    space();
    if (peek() != '{') return false;
    ++p_;
    bool seen_metadata = false;
    std::array<bool, kBackupListKeys.size()> seen_list{};
    Keys& keys = keys_at(0);
    space();
    if (peek() == '}') return false;  // no members: not a backup
    for (;;) {
      space();
      if (peek() != '"') return false;
      std::string& key = keys.next();
      if (!string(&key) || keys.repeated()) return false;
      space();
      if (next() != ':') return false;
      space();
      const uint64_t begin = offset();
      size_t list = kBackupListKeys.size();
      for (size_t i = 0; i < kBackupListKeys.size(); ++i)
        if (key == kBackupListKeys[i]) list = i;
      if (key == "metadata") {
        if (peek() != '{' || !value(1)) return false;
        metadata = {begin, offset()};
        seen_metadata = true;
      } else if (list < kBackupListKeys.size()) {
        if (peek() != '[' || !array(1, keep_elements_ ? &lists[list] : nullptr)) return false;
        seen_list[list] = true;
      } else if (!value(1)) {
        return false;
      }
      space();
      const int c = next();
      if (c == '}') break;
      if (c != ',') return false;
    }
    space();
    if (peek() != -1) return false;
    for (bool seen : seen_list)
      if (!seen) return false;
    return seen_metadata;
  }

 private:
  // The keys of one open object, their strings kept for the next object
  // at that depth.
  struct Keys {
    std::vector<std::string> names;
    size_t count = 0;
    std::string& next() {
      if (count == names.size()) names.emplace_back();
      names[count].clear();
      return names[count++];
    }
    bool repeated() const {
      const std::string& last = names[count - 1];
      for (size_t i = 0; i + 1 < count; ++i)
        if (names[i] == last) return true;
      return false;
    }
  };
  Keys& keys_at(size_t depth) {
    keys_[depth].count = 0;
    return keys_[depth];
  }

  bool fill() {
    base_ += static_cast<uint64_t>(end_ - buffer_start());
    const size_t n = source_.read(buffer_.data(), buffer_.size());
    p_ = buffer_start();
    end_ = p_ + n;
    return n > 0;
  }
  const uint8_t* buffer_start() const { return reinterpret_cast<const uint8_t*>(buffer_.data()); }
  uint64_t offset() const { return base_ + static_cast<uint64_t>(p_ - buffer_start()); }
  int peek() {
    if (p_ == end_ && !fill()) return -1;
    return *p_;
  }
  int next() {
    if (p_ == end_ && !fill()) return -1;
    return *p_++;
  }
  void space() {
    for (;;) {
      while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
      if (p_ < end_ || !fill()) return;
    }
  }

  // `depth`: the containers open around the value.
  bool value(size_t depth) {
    switch (peek()) {
      case '{':
        return object(depth);
      case '[':
        return array(depth, nullptr);
      case '"':
        return string(nullptr);
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  bool object(size_t depth) {
    if (depth >= static_cast<size_t>(models::kMaxJsonDepth)) return false;
    ++p_;
    Keys& keys = keys_at(depth);
    space();
    if (peek() == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      space();
      if (peek() != '"') return false;
      if (!string(&keys.next()) || keys.repeated()) return false;
      space();
      if (next() != ':') return false;
      space();
      if (!value(depth + 1)) return false;
      // A member's value may have used the keys of deeper objects only.
      space();
      const int c = next();
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool array(size_t depth, std::vector<Span>* spans) {
    if (depth >= static_cast<size_t>(models::kMaxJsonDepth)) return false;
    ++p_;
    space();
    if (peek() == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      space();
      const uint64_t begin = offset();
      if (!value(depth + 1)) return false;
      if (spans != nullptr) spans->push_back({begin, offset()});
      space();
      const int c = next();
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool word(const char* w) {
    for (; *w != '\0'; ++w)
      if (next() != static_cast<unsigned char>(*w)) return false;
    return true;
  }

  // A number as JSON writes it, which the library then reads as an
  // integer or, failing that, a double that must be finite.
  bool number() {
    literal_.clear();
    bool plain = true;
    auto digits = [&] {
      size_t n = 0;
      for (int c; (c = peek()) >= '0' && c <= '9'; ++n) literal_ += static_cast<char>(next());
      return n;
    };
    if (peek() == '-') literal_ += static_cast<char>(next());
    const int first = peek();
    if (first == '0') {
      literal_ += static_cast<char>(next());
    } else if (first >= '1' && first <= '9') {
      digits();
    } else {
      return false;
    }
    if (peek() == '.') {
      literal_ += static_cast<char>(next());
      plain = false;
      if (digits() == 0) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      literal_ += static_cast<char>(next());
      plain = false;
      if (peek() == '+' || peek() == '-') literal_ += static_cast<char>(next());
      if (digits() == 0) return false;
    }
    // Up to 18 digits always fit a 64-bit integer.
    if (plain && literal_.size() <= 18) return true;
    return std::isfinite(std::strtod(literal_.c_str(), nullptr));
  }

  // A string, its text appended to `into` when given. The library's rules:
  // no control character, the escapes of JSON with surrogates in pairs,
  // UTF-8 without overlong forms, surrogates or values past U+10FFFF.
  bool string(std::string* into) {
    ++p_;
    for (;;) {
      if (p_ == end_ && !fill()) return false;
      const uint8_t* from = p_;
      skip_plain();
      while (p_ < end_ && *p_ >= 0x20 && *p_ < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (into != nullptr)
        into->append(reinterpret_cast<const char*>(from), static_cast<size_t>(p_ - from));
      if (p_ == end_) continue;
      const uint8_t c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\' ? !escape(into) : !sequence(into)) return false;
    }
  }

  // Steps over plain characters (printable ASCII but the quotation mark
  // and the backslash) eight at a time, stopping at or before the first
  // other byte; most of a backup is such text.
  void skip_plain() {
    constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    auto zero_byte = [](uint64_t x) { return (x - kOnes) & ~x & kHigh; };
    while (end_ - p_ >= 8) {
      uint64_t w;
      std::memcpy(&w, p_, 8);
      const uint64_t stop = (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) |
                            zero_byte(w ^ ('"' * kOnes)) | zero_byte(w ^ ('\\' * kOnes));
      if (stop != 0) return;
      p_ += 8;
    }
  }

  bool sequence(std::string* into) {
    const int lead = next();
    int more = 0, low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (into != nullptr) *into += static_cast<char>(lead);
    for (int i = 0; i < more; ++i) {
      const int b = next();
      if (b < low || b > high) return false;
      low = 0x80;
      high = 0xBF;
      if (into != nullptr) *into += static_cast<char>(b);
    }
    return true;
  }

  int hex4() {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int c = next();
      int d;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      else
        return -1;
      v = v * 16 + d;
    }
    return v;
  }

  bool escape(std::string* into) {
    ++p_;
    const int c = next();
    char plain = 0;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        plain = static_cast<char>(c);
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u':
        break;
      default:
        return false;
    }
    if (c != 'u') {
      if (into != nullptr) *into += plain;
      return true;
    }
    int code = hex4();
    if (code < 0) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (next() != '\\' || next() != 'u') return false;
      const int low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) return false;
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (into != nullptr) base::append_utf8(*into, static_cast<char32_t>(code));
    return true;
  }

  ByteSource& source_;
  bool keep_elements_;
  std::vector<char> buffer_;
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t base_ = 0;  // the offset of the buffer's first byte
  std::vector<Keys> keys_;
  std::string literal_;
};

// The most bytes of a source that cannot be read twice that are kept.
constexpr uint64_t kMaxKeptBytes = uint64_t(256) << 20;

// The read-through window: large enough that elements come a few
// thousand to a read.
constexpr size_t kWindow = size_t(4) << 20;

}  // namespace

BackupReader::BackupReader(const std::filesystem::path& path, Keep keep, uint64_t max_bytes)
    : max_bytes_(max_bytes) {
  base::Fd fd = base::open_for_reading(path);
  if (!fd) throw BackupError::os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw BackupError::os_error(errno);
  if (S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > max_bytes) throw BackupError::file_too_large(max_bytes);
    fd_ = std::move(fd);
    size_ = static_cast<uint64_t>(st.st_size);
  } else {
    // A pipe or a device gives its bytes once: they are kept, so no more
    // of them than a file read whole was ever allowed.
    fd.reset();
    text_ = read_backup_text(path, std::min(max_bytes, kMaxKeptBytes));
  }
  read_through(keep);
}

BackupReader::BackupReader(std::string text, Keep keep)
    : text_(std::move(text)), max_bytes_(UINT64_MAX) {
  read_through(keep);
}

BackupReader::~BackupReader() = default;

void BackupReader::read_through(Keep keep) {
  auto scan = [&](ByteSource& source) {
    Scanner scanner(source, keep == Keep::Elements);
    Scanner::Span metadata;
    Scanner::Lists lists;
    if (!scanner.document(metadata, lists)) return false;
    metadata_span_ = {metadata.begin, metadata.end};
    for (size_t i = 0; i < lists.size(); ++i) {
      lists_[i].reserve(lists[i].size());
      for (const auto& s : lists[i]) lists_[i].push_back({s.begin, s.end});
    }
    return true;
  };
  bool vouched;
  if (fd_) {
    FileBytes bytes(fd_.get(), size_, max_bytes_);
    vouched = scan(bytes);
  } else {
    TextBytes bytes(text_);
    vouched = scan(bytes);
  }
  if (!vouched) name_the_fault();
  try {
    metadata_ = models::decode<BackupMetadata>(parse_backup_value(bytes_at(metadata_span_)));
  } catch (const models::DecodeError&) {
    name_the_fault();
  } catch (const BackupError&) {
    name_the_fault();
  }
  window_ = {};
  window_at_ = 0;
}

void BackupReader::name_the_fault() {
  auto name = [&](auto make_source) {
    {
      auto source = make_source();
      if (!source_is_utf8(source)) throw BackupError::not_utf8();
    }
    auto source = make_source();
    const BackupData read = parse_backup_stream(source);
    (void)read;
  };
  if (fd_)
    name([&] { return FileBytes(fd_.get(), size_, max_bytes_); });
  else
    name([&] { return TextBytes(text_); });
  // Both readers keep one set of rules; should they ever differ, the
  // document is refused all the same.
  throw BackupError::serialization("the document could not be read as it was written");
}

size_t BackupReader::size(BackupList list) const {
  return lists_[static_cast<size_t>(list)].size();
}

std::string_view BackupReader::bytes_at(Span span) {
  const uint64_t length = span.end - span.begin;
  if (!fd_) return std::string_view(text_).substr(span.begin, length);
  if (span.begin < window_at_ || span.end > window_at_ + window_.size()) {
    const uint64_t rest = size_ > span.begin ? size_ - span.begin : 0;
    window_.resize(std::max<uint64_t>(length, std::min<uint64_t>(kWindow, rest)));
    size_t got = 0;
    while (got < window_.size()) {
      const ssize_t n = ::pread(fd_.get(), window_.data() + got, window_.size() - got,
                                static_cast<off_t>(span.begin + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw BackupError::os_error(errno);
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    window_.resize(got);
    window_at_ = span.begin;
    if (got < length) throw BackupError::changed_while_read();
  }
  return std::string_view(window_).substr(span.begin - window_at_, length);
}

const models::Json& BackupReader::element(BackupList list, size_t index) {
  const Span span = lists_[static_cast<size_t>(list)].at(index);
  try {
    current_ = parse_backup_value(bytes_at(span));
  } catch (const BackupError& e) {
    if (e.kind() == BackupError::Kind::Serialization) throw BackupError::changed_while_read();
    throw;
  }
  return current_;
}

}  // namespace vk::services::backup
