#include "net/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vk::net {
namespace {

using Json = models::OrderedJson;

// Where a string's run of plain characters that starts at `at` ends: the
// first quote, backslash, control character or byte above ASCII, or the
// text's end.
size_t plain_end(std::string_view s, size_t at) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'),
                space = _mm_set1_epi8(0x20);
  while (s.size() - at >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
    // Signed, bytes above ASCII are negative: below 0x20 catches both.
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                     _mm_cmplt_epi8(v, space));
    if (const int mask = _mm_movemask_epi8(special); mask != 0)
      return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    at += 16;
  }
#else
  constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
  auto zero_in = [&](uint64_t x) { return (x - ones) & ~x & highs; };
  while (s.size() - at >= 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + at, 8);
    if (((w & highs) | zero_in(w ^ (ones * '"')) | zero_in(w ^ (ones * '\\')) |
         ((w - ones * 0x20) & ~w & highs)) != 0)
      break;
    at += 8;
  }
#endif
  while (at < s.size()) {
    const auto d = static_cast<unsigned char>(s[at]);
    if (d == '"' || d == '\\' || d < 0x20 || d >= 0x80) break;
    ++at;
  }
  return at;
}

// Most objects have a few members, where a look along them for a name
// given twice is cheaper than a set; a large one gets the set.
constexpr size_t kScanLimit = 32;

std::string position_text(std::string_view text, size_t offset) {
  size_t line = 1, line_start = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  return " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

// The value of a hexadecimal digit; -1 for any other character.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A number's value from text known to follow the grammar: a whole number
// as a 64-bit integer when it fits, anything else as a double; nullopt when
// even a double cannot hold it.
std::optional<Json> number_value(const char* first, const char* last, bool integral) {
  if (integral) {
    if (*first == '-') {
      int64_t v;
      if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last)
        return Json(v);
    } else {
      uint64_t v;
      if (auto r = std::from_chars(first, last, v); r.ec == std::errc() && r.ptr == last)
        return Json(v);
    }
  }
  double d;
  auto r = std::from_chars(first, last, d);
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return Json(d);
}

class Reader {
 public:
  explicit Reader(std::string_view text, ParsedJson& out) : s_(text), out_(out) {}

  void run() {
    skip_space();
    out_.value = value(0, nullptr);
    out_.end = i_;
    skip_space();
    if (i_ < s_.size()) fail_here("trailing characters");
  }

  // One string, number or literal at `at`, as value() reads it; nullopt at
  // anything else (an array, an object, the end).
  std::optional<Json> scalar(size_t& at) {
    i_ = at;
    if (i_ >= s_.size() || s_[i_] == '[' || s_[i_] == '{') return std::nullopt;
    Json v = value(0, nullptr);
    at = i_;
    return v;
  }

 private:
  [[noreturn]] void fail_at(std::string_view what, size_t offset) {
    throw models::DecodeError(std::string(what) + position_text(s_, offset));
  }
  // A fault in the byte at i_: that byte counts as read.
  [[noreturn]] void fail_here(std::string_view what) {
    fail_at(what, i_ < s_.size() ? i_ + 1 : s_.size());
  }

  void skip_space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      ++i_;
  }

  // members_hint: how many members to make room for in an object (the
  // previous element's, in a list of records).
  Json value(int depth, const char* eof_what, size_t members_hint = 0) {
    if (i_ >= s_.size()) fail_here(eof_what ? eof_what : "EOF while parsing a value");
    switch (s_[i_]) {
      case '{':
        return object(depth + 1, members_hint);
      case '[':
        return array(depth + 1);
      case '"':
        return Json(string());
      case 't':
        return literal("true", Json(true));
      case 'f':
        return literal("false", Json(false));
      case 'n':
        return literal("null", Json(nullptr));
      default:
        if (s_[i_] == '-' || (s_[i_] >= '0' && s_[i_] <= '9')) return number();
        fail_here("expected value");
    }
  }

  Json literal(std::string_view word, Json v) {
    for (char c : word) {
      if (i_ >= s_.size()) fail_here("EOF while parsing a value");
      if (s_[i_] != c) fail_here("expected value");
      ++i_;
    }
    return v;
  }

  Json number() {
    const size_t start = i_;
    bool integral = true;
    if (s_[i_] == '-') ++i_;
    auto digits = [&] {
      const size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - from;
    };
    if (i_ >= s_.size()) fail_here("EOF while parsing a value");
    if (s_[i_] == '0') {
      ++i_;
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') fail_here("invalid number");
    } else if (digits() == 0) {
      fail_here("invalid number");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (digits() == 0) fail_here("invalid number");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) fail_here("invalid number");
    }
    auto v = number_value(s_.data() + start, s_.data() + i_, integral);
    if (!v) fail_at("number out of range", i_);
    return std::move(*v);
  }

  uint32_t hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) fail_here("EOF while parsing a string");
      const int d = hex_digit(s_[i_]);
      if (d < 0) fail_here("invalid escape");
      v = v << 4 | static_cast<uint32_t>(d);
      ++i_;
    }
    return v;
  }

  // At the opening quote; leaves i_ just past the closing one.
  std::string string() {
    ++i_;
    // Most strings hold nothing to decode or check: made in one piece.
    const size_t end = plain_end(s_, i_);
    if (end < s_.size() && s_[end] == '"') {
      std::string plain(s_.data() + i_, end - i_);
      i_ = end + 1;
      return plain;
    }
    std::string out(s_.data() + i_, end - i_);
    i_ = end;
    for (;;) {
      if (i_ >= s_.size()) fail_here("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return out;
      }
      if (c < 0x20) fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        const size_t n = base::utf8_sequence_length(s_, i_);
        if (n == 0) fail_here("invalid UTF-8 in a string");
        out.append(s_.substr(i_, n));
        i_ += n;
        continue;
      }
      if (c != '\\') {
        // A run of plain characters is copied at once.
        const size_t end = plain_end(s_, i_ + 1);
        out.append(s_.data() + i_, end - i_);
        i_ = end;
        continue;
      }
      ++i_;
      if (i_ >= s_.size()) fail_here("EOF while parsing a string");
      switch (s_[i_++]) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail_at("lone trailing surrogate in hex escape", i_);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
              fail_at("lone leading surrogate in hex escape", i_);
            i_ += 2;
            const uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail_at("lone leading surrogate in hex escape", i_);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          base::append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          fail_at("invalid escape", i_);
      }
    }
  }

  Json array(int depth) {
    if (depth > kMaxJsonDepth) fail_here("recursion limit exceeded");
    ++i_;
    Json a = Json::array();
    skip_space();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
      return a;
    }
    size_t hint = 0;
    for (;;) {
      skip_space();
      a.push_back(value(depth, "EOF while parsing a list", hint));
      if (a.back().is_object()) hint = a.back().size();
      skip_space();
      if (i_ >= s_.size()) fail_here("EOF while parsing a list");
      if (s_[i_] == ',') {
        ++i_;
        skip_space();
        if (i_ < s_.size() && s_[i_] == ']') fail_here("trailing comma");
        continue;
      }
      if (s_[i_] == ']') {
        ++i_;
        return a;
      }
      fail_here("expected `,` or `]`");
    }
  }

  Json object(int depth, size_t members_hint) {
    if (depth > kMaxJsonDepth) fail_here("recursion limit exceeded");
    ++i_;
    Json o = Json::object();
    auto& members = static_cast<Json::object_t::Container&>(*o.get_ptr<Json::object_t*>());
    // Room for a record like the one before it; never more than the text
    // could hold, so a peer's text cannot make it ask for much.
    members.reserve(std::min(members_hint, (s_.size() - i_) / 4));
    std::unordered_set<std::string> keys;
    skip_space();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
      return o;
    }
    for (;;) {
      skip_space();
      if (i_ >= s_.size()) fail_here("EOF while parsing an object");
      if (s_[i_] != '"') fail_here("key must be a string");
      std::string key = string();
      bool seen = false;
      if (members.size() < kScanLimit) {
        for (const auto& m : members)
          if (m.first == key) {
            seen = true;
            break;
          }
      } else {
        if (keys.empty())
          for (const auto& m : members) keys.insert(m.first);
        seen = keys.count(key) > 0;
      }
      if (seen) fail_at("duplicate field `" + key + "`", i_);
      skip_space();
      if (i_ >= s_.size()) fail_here("EOF while parsing an object");
      if (s_[i_] != ':') fail_here("expected `:`");
      ++i_;
      skip_space();
      Json v = value(depth, "EOF while parsing an object");
      if (depth == 1) out_.member_end[key] = i_;
      // Keys are known to be new, so the member is appended without a search.
      members.emplace_back(std::move(key), std::move(v));
      if (!keys.empty()) keys.insert(members.back().first);  // a copy: the members move
      skip_space();
      if (i_ >= s_.size()) fail_here("EOF while parsing an object");
      if (s_[i_] == ',') {
        ++i_;
        skip_space();
        if (i_ < s_.size() && s_[i_] == '}') fail_here("trailing comma");
        continue;
      }
      if (s_[i_] == '}') {
        ++i_;
        return o;
      }
      fail_here("expected `,` or `}`");
    }
  }

  std::string_view s_;
  ParsedJson& out_;
  size_t i_ = 0;
};

// The check of is_compact_json: Reader's rules, walked without a value.
class Scanner {
 public:
  // The pools are made at their full depth at once: a list or an object
  // keeps a reference to its own while deeper ones are read.
  explicit Scanner(std::string_view text)
      : s_(text), shapes_(kMaxJsonDepth + 1), keys_(kMaxJsonDepth + 1) {}

  bool run(int outer_depth) {
    if (outer_depth < 0 || outer_depth >= kMaxJsonDepth) return false;
    return value(outer_depth, nullptr) && i_ == s_.size();
  }

 private:
  using Keys = std::vector<std::string_view>;

  bool at(char c) const { return i_ < s_.size() && s_[i_] == c; }

  // shape: the member names of the previous object in the same list (see
  // object()).
  bool value(int depth, Keys* shape) {
    if (i_ >= s_.size()) return false;
    switch (s_[i_]) {
      case '{':
        return object(depth + 1, shape);
      case '[':
        return array(depth + 1);
      case '"': {
        std::string_view unused;
        return string(unused);
      }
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

  bool word(std::string_view w) {
    if (s_.compare(i_, w.size(), w) != 0) return false;
    i_ += w.size();
    return true;
  }

  size_t digits() {
    const size_t from = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    return i_ - from;
  }

  bool number() {
    const size_t start = i_;
    if (at('-')) ++i_;
    if (at('0')) {
      ++i_;
      if (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') return false;
    } else if (digits() == 0) {
      return false;
    }
    bool integral = true, exponent = false;
    if (at('.')) {
      integral = false;
      ++i_;
      if (digits() == 0) return false;
    }
    if (at('e') || at('E')) {
      integral = false;
      exponent = true;
      ++i_;
      if (at('+') || at('-')) ++i_;
      if (digits() == 0) return false;
    }
    // Short numbers without an exponent are in range whatever they hold;
    // others are read as the reader reads them.
    if (!exponent && i_ - start <= 18) return true;
    return number_value(s_.data() + start, s_.data() + i_, integral).has_value();
  }

  bool hex4(uint32_t& v) {
    v = 0;
    if (s_.size() - i_ < 4) return false;
    for (int k = 0; k < 4; ++k) {
      const int d = hex_digit(s_[i_++]);
      if (d < 0) return false;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    return true;
  }

  // At the opening quote; leaves i_ past the closing one. plain: the
  // characters between the quotes when they hold no escape, else empty
  // with plain.data() null.
  bool string(std::string_view& plain) {
    const size_t from = ++i_;
    bool escaped = false;
    for (;;) {
      i_ = plain_end(s_, i_);
      if (i_ >= s_.size()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        plain = escaped ? std::string_view() : s_.substr(from, i_ - from);
        ++i_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        const size_t n = base::utf8_sequence_length(s_, i_);
        if (n == 0) return false;
        i_ += n;
        continue;
      }
      // A backslash: plain_end stops at nothing else.
      escaped = true;
      if (++i_ >= s_.size()) return false;
      const char e = s_[i_++];
      if (e == 'u') {
        uint32_t cp;
        if (!hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') return false;
          i_ += 2;
          uint32_t low;
          if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        }
      } else if (std::strchr("\"\\/bfnrt", e) == nullptr || e == '\0') {
        return false;
      }
    }
  }

  bool array(int depth) {
    if (depth > kMaxJsonDepth) return false;
    ++i_;
    if (at(']')) {
      ++i_;
      return true;
    }
    Keys& shape = shapes_[depth];
    shape.clear();
    for (;;) {
      if (!value(depth, &shape)) return false;
      if (at(',')) {
        ++i_;
        continue;
      }
      if (at(']')) {
        ++i_;
        return true;
      }
      return false;
    }
  }

  // No member may be given twice. A list of records mostly repeats one
  // set of names in one order, so while this object's names follow those
  // of the object before it (known to be distinct) nothing is compared;
  // from the first difference on each name is looked for among the ones
  // before it, in a set once there are many.
  bool object(int depth, Keys* shape) {
    if (depth > kMaxJsonDepth) return false;
    ++i_;
    if (at('}')) {
      ++i_;
      if (shape) shape->clear();
      return true;
    }
    Keys& keys = keys_[depth];
    keys.clear();
    std::unordered_set<std::string_view> many;
    bool following = shape != nullptr && !shape->empty();
    for (;;) {
      if (!at('"')) return false;
      std::string_view key;
      if (!string(key) || key.data() == nullptr) return false;
      if (following && keys.size() < shape->size() && (*shape)[keys.size()] == key) {
        // the same name at the same place as in the object before
      } else {
        following = false;
        if (keys.size() < kScanLimit) {
          if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
        } else {
          if (many.empty()) many.insert(keys.begin(), keys.end());
          if (!many.insert(key).second) return false;
        }
      }
      keys.push_back(key);
      if (!at(':')) return false;
      ++i_;
      if (!value(depth, nullptr)) return false;
      if (at(',')) {
        ++i_;
        continue;
      }
      if (at('}')) {
        ++i_;
        if (shape) shape->swap(keys);
        return true;
      }
      return false;
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<Keys> shapes_;  // per depth: the list's last object's names
  std::vector<Keys> keys_;    // per depth: the names of the object being read
};

}  // namespace

std::string ParsedJson::position(size_t offset) const { return position_text(text, offset); }

ParsedJson read_json(std::string_view text) {
  ParsedJson out;
  out.text = text;
  Reader(text, out).run();
  return out;
}

std::optional<models::OrderedJson> read_json_scalar(std::string_view text, size_t& at) {
  ParsedJson unused;
  return Reader(text, unused).scalar(at);
}

bool is_compact_json(std::string_view text, int outer_depth) {
  return Scanner(text).run(outer_depth);
}

}  // namespace vk::net
