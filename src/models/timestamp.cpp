#include "models/timestamp.h"

#include <cstdint>
#include <limits>

#include "base/mutex.h"

// Instants are held as 64-bit nanoseconds since 1970, so both readers
// refuse, with "input is out of range", a time before 1677-09-22T00:00:00Z
// or after 2262-04-11T23:47:16.854775807Z. The type itself reaches back to
// 1677-09-21T00:12:43.145224192Z, but the start of that day is beyond it,
// and the writers and date() count from the start of the instant's day.
namespace vk::models {
namespace {

using namespace std::chrono;

base::Mutex& clock_mutex() {
  static base::Mutex m;
  return m;
}
std::function<Timestamp()>& clock_fn() VK_REQUIRES(clock_mutex()) {
  static std::function<Timestamp()> f;
  return f;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Reader {
  std::string_view s;
  size_t pos = 0;
  std::string* error;

  bool fail(const char* msg) {
    if (error) *error = msg;
    return false;
  }
  bool at_end() const { return pos >= s.size(); }
  bool digits(size_t n, long& out) {
    out = 0;
    for (size_t i = 0; i < n; ++i) {
      if (at_end()) return fail("premature end of input");
      if (!is_digit(s[pos])) return fail("input contains invalid characters");
      out = out * 10 + (s[pos++] - '0');
    }
    return true;
  }
  bool lit(char c) {
    if (at_end()) return fail("premature end of input");
    if (s[pos] != c) return fail("input contains invalid characters");
    ++pos;
    return true;
  }
};

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// One reader for both forms. The relaxed form (JSON input) also takes "UTC"
// in any case, an offset without a colon or with hours only, and blanks
// before the offset; the strict form (stored values) wants Z or +hh:mm.
std::optional<Timestamp> parse(std::string_view text, std::string* error, bool relaxed) {
  Reader r{text, 0, error};
  long y, mo, d, h, mi, sec;
  // Date part: exactly the "YYYY-MM-DD" form.
  if (!r.digits(4, y) || !r.lit('-') || !r.digits(2, mo) || !r.lit('-') || !r.digits(2, d))
    return std::nullopt;
  if (r.at_end()) return r.fail("premature end of input"), std::nullopt;
  char sep = text[r.pos];
  if (sep != 'T' && sep != 't' && sep != ' ')
    return r.fail("input contains invalid characters"), std::nullopt;
  ++r.pos;
  if (!r.digits(2, h) || !r.lit(':') || !r.digits(2, mi) || !r.lit(':') || !r.digits(2, sec))
    return std::nullopt;
  long nanos = 0;
  if (!r.at_end() && text[r.pos] == '.') {
    ++r.pos;
    size_t n = 0;
    while (!r.at_end() && is_digit(text[r.pos])) {
      if (n < 9) nanos = nanos * 10 + (text[r.pos] - '0');
      ++n;
      ++r.pos;
    }
    if (n == 0) {
      if (r.at_end()) return r.fail("premature end of input"), std::nullopt;
      return r.fail("input contains invalid characters"), std::nullopt;
    }
    for (; n < 9; ++n) nanos *= 10;
  }
  if (relaxed)
    while (!r.at_end() && text[r.pos] == ' ') ++r.pos;
  if (r.at_end()) return r.fail("premature end of input"), std::nullopt;
  long offset_minutes = 0;
  char c = text[r.pos];
  if (c == 'Z' || c == 'z') {
    ++r.pos;
  } else if (relaxed && r.s.size() - r.pos >= 3 && iequals(text.substr(r.pos, 3), "utc")) {
    r.pos += 3;
  } else if (c == '+' || c == '-') {
    ++r.pos;
    long oh = 0, om = 0;
    if (!r.digits(2, oh)) return std::nullopt;
    if (!r.at_end() && text[r.pos] == ':') {
      ++r.pos;
      if (!r.digits(2, om)) return std::nullopt;
    } else if (relaxed) {
      if (!r.at_end() && is_digit(text[r.pos]) && !r.digits(2, om)) return std::nullopt;
    } else {
      if (!r.lit(':')) return std::nullopt;
    }
    if (oh > 23 || om > 59) return r.fail("input is out of range"), std::nullopt;
    offset_minutes = (oh * 60 + om) * (c == '-' ? -1 : 1);
  } else {
    return r.fail("input contains invalid characters"), std::nullopt;
  }
  if (!r.at_end()) return r.fail("trailing input"), std::nullopt;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 59)
    return r.fail("input is out of range"), std::nullopt;
  auto date = Date::from_ymd(int(y), unsigned(mo), unsigned(d));
  if (!date) return r.fail("input is out of range"), std::nullopt;
  // The instant is held as 64-bit nanoseconds since 1970 (see the top of
  // this file): form it in 128 bits and refuse what is out of reach, instead
  // of letting the arithmetic wrap to another time.
  constexpr __int128 kNanosPerSecond = 1000000000;
  const __int128 total = (static_cast<__int128>(date->days_since_epoch()) * 86400 + h * 3600 +
                          mi * 60 + sec - offset_minutes * 60) *
                             kNanosPerSecond +
                         nanos;
  constexpr __int128 kFirstDay = -106751;  // 1677-09-22, the first whole day the type holds
  if (total < kFirstDay * 86400 * kNanosPerSecond || total > std::numeric_limits<int64_t>::max())
    return r.fail("input is out of range"), std::nullopt;
  Timestamp ts(Timestamp::TimePoint(nanoseconds(static_cast<int64_t>(total))));
  int uy = ts.date().year();
  if (uy < 0 || uy > 9999) return r.fail("input is out of range"), std::nullopt;
  return ts;
}

// Two digits, or `width` digits with leading zeros.
void put_digits(std::string& out, long value, int width) {
  char digits[9];
  for (int k = width - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out.append(digits, static_cast<size_t>(width));
}

// Written by hand rather than through snprintf: listings write two of these
// for every row.
std::string write(const Timestamp& t, const char* zone) {
  auto tp = t.time_point();
  auto day = floor<days>(tp);
  auto ns = (tp - day).count();
  long secs = long(ns / 1000000000), frac = long(ns % 1000000000);
  std::string out = Date(day).to_string();
  out.reserve(out.size() + 24);
  out.push_back('T');
  put_digits(out, secs / 3600, 2);
  out.push_back(':');
  put_digits(out, (secs / 60) % 60, 2);
  out.push_back(':');
  put_digits(out, secs % 60, 2);
  if (frac != 0) {
    out.push_back('.');
    if (frac % 1000000 == 0)
      put_digits(out, frac / 1000000, 3);
    else if (frac % 1000 == 0)
      put_digits(out, frac / 1000, 6);
    else
      put_digits(out, frac, 9);
  }
  out += zone;
  return out;
}

}  // namespace

Timestamp Timestamp::now() {
  {
    base::MutexLock lock(clock_mutex());
    if (clock_fn()) return clock_fn()();
  }
  return Timestamp(time_point_cast<nanoseconds>(system_clock::now()));
}

void Timestamp::set_clock(std::function<Timestamp()> clock) {
  base::MutexLock lock(clock_mutex());
  clock_fn() = std::move(clock);
}

std::optional<Timestamp> Timestamp::parse_relaxed(std::string_view text, std::string* error) {
  return parse(text, error, true);
}

std::optional<Timestamp> Timestamp::parse_stored(std::string_view text, std::string* error) {
  return parse(text, error, false);
}

std::string Timestamp::to_json_string() const { return write(*this, "Z"); }
std::string Timestamp::to_stored_string() const { return write(*this, "+00:00"); }

Date Timestamp::date() const { return Date(floor<days>(tp_)); }

}  // namespace vk::models
