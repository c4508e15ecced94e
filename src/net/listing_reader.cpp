#include "net/listing_reader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/parallel_parts.h"
#include "models/record_codec.h"
#include "net/json_reader.h"

namespace vk::net {
namespace {

using models::Transaction;
using Def = models::FieldDef<Transaction>;

// The names the field table reads (aliases too), each with its row.
struct Names {
  const std::vector<Def>& defs;
  std::vector<std::pair<std::string, size_t>> read;
};

const Names& names() {
  static const Names n = [] {
    Names out{Transaction::fields().defs(), {}};
    for (size_t i = 0; i < out.defs.size(); ++i) {
      if (!out.defs[i].read) continue;
      out.read.emplace_back(out.defs[i].name, i);
      for (const std::string& a : out.defs[i].aliases) out.read.emplace_back(a, i);
    }
    return out;
  }();
  return n;
}

constexpr size_t kUnknown = static_cast<size_t>(-1);

// The row read for a member name, or kUnknown. Every record of a listing
// has the same names in the same places, so each place remembers the name
// it met last.
class NameCache {
 public:
  size_t row_of(size_t place, std::string_view name) {
    if (place >= last_.size()) last_.resize(place + 1, {std::string_view(), kUnknown});
    auto& [seen, row] = last_[place];
    if (seen.data() != nullptr && seen == name) return row;
    const auto& read = names().read;
    const auto it = std::find_if(read.begin(), read.end(),
                                 [&](const auto& entry) { return entry.first == name; });
    seen = name;
    row = it == read.end() ? kUnknown : it->second;
    return row;
  }

 private:
  std::vector<std::pair<std::string_view, size_t>> last_;
};

// A member name at `at` (its opening quote) that holds nothing to decode.
std::optional<std::string_view> plain_name(std::string_view s, size_t& at) {
  if (at >= s.size() || s[at] != '"') return std::nullopt;
  const size_t from = at + 1;
  for (size_t i = from; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      at = i + 1;
      return s.substr(from, i - from);
    }
    if (c == '\\' || c < 0x20 || c >= 0x80) return std::nullopt;
  }
  return std::nullopt;
}

// One record at `at` (its opening brace) into r, as FieldTable::decode reads
// an object; false for anything it would refuse or this reader leaves.
bool read_record(std::string_view s, size_t& at, Transaction& r, NameCache& cache,
                 std::vector<char>& seen, std::vector<std::string_view>& unknown) {
  const Names& n = names();
  if (at >= s.size() || s[at] != '{') return false;
  ++at;
  std::fill(seen.begin(), seen.end(), 0);
  unknown.clear();
  if (at < s.size() && s[at] == '}') {
    ++at;
  } else {
    for (size_t place = 0;; ++place) {
      const std::optional<std::string_view> name = plain_name(s, at);
      if (!name || at >= s.size() || s[at] != ':') return false;
      ++at;
      std::optional<models::OrderedJson> value = read_json_scalar(s, at);
      if (!value) return false;
      const size_t row = cache.row_of(place, *name);
      if (row == kUnknown) {
        // Skipped, as the table skips it; still a member given twice is
        // refused by read_json.
        if (std::find(unknown.begin(), unknown.end(), *name) != unknown.end()) return false;
        unknown.push_back(*name);
      } else {
        // A name given twice, or a name and its alias.
        if (seen[row]) return false;
        seen[row] = 1;
        const Def& d = n.defs[row];
        d.decode(d, r, models::to_sorted(std::move(*value)));
      }
      if (at >= s.size()) return false;
      if (s[at] == '}') {
        ++at;
        break;
      }
      if (s[at] != ',') return false;
      ++at;
    }
  }
  for (size_t i = 0; i < n.defs.size(); ++i) {
    if (seen[i]) continue;
    const Def& d = n.defs[i];
    if (d.presence == models::Presence::Required) return false;
    d.set_default(d, r);
  }
  return true;
}

// The records from `at` (an opening brace) to `end`, where the last of them
// must end: what the whole list's reading does over that stretch.
bool read_stretch(std::string_view s, size_t at, size_t end,
                  const std::function<void(const Transaction&)>& each) {
  try {
    NameCache cache;
    std::vector<char> seen(names().defs.size());
    std::vector<std::string_view> unknown;
    Transaction r;
    for (;;) {
      r = Transaction{};
      if (!read_record(s, at, r, cache, seen, unknown) || at > end) return false;
      each(r);
      if (at == end) return true;
      if (s[at] != ',') return false;
      ++at;
    }
  } catch (const std::exception&) {
    return false;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void skip_space(std::string_view s, size_t& at) {
  while (at < s.size() && is_space(s[at])) ++at;
}

// Just past the object or array that begins at `at`, found by its brackets
// outside strings (read_json checks the rest), or npos.
size_t end_of_value(std::string_view s, size_t at) {
  int depth = 0;
  bool in_string = false;
  for (size_t i = at; i < s.size(); ++i) {
    const char c = s[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxJsonDepth) return std::string_view::npos;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// A list of records: "[]", or records from offset 1 to the closing bracket.
bool is_list(std::string_view s) { return s.size() >= 2 && s.front() == '[' && s.back() == ']'; }

}  // namespace

bool read_transactions(std::string_view s, const std::function<void(const Transaction&)>& each) {
  if (!is_list(s)) return false;
  return s.size() == 2 || read_stretch(s, 1, s.size() - 1, each);
}

bool read_transaction_records(std::string_view records,
                              const std::function<void(const Transaction&)>& each) {
  return !records.empty() && read_stretch(records, 0, records.size(), each);
}

bool read_transactions_in_parts(std::string_view s, size_t parts, size_t threads,
                                const std::function<void(size_t, const Transaction&)>& each) {
  if (!is_list(s)) return false;
  if (s.size() == 2) return true;
  // Each stretch but the first begins at a record's brace after "},": the
  // first such place past its share of the text. One that is not (the same
  // characters within a text) fails to read as records that end where the
  // next stretch begins.
  std::vector<size_t> starts{1}, ends;
  for (size_t p = 1; p < parts; ++p) {
    const size_t hit = s.find("},{\"", std::max(starts.back(), p * (s.size() / parts)));
    if (hit == std::string_view::npos) break;
    ends.push_back(hit + 1);
    starts.push_back(hit + 2);
  }
  ends.push_back(s.size() - 1);
  std::atomic<bool> read{true};
  base::run_in_parts(starts.size(), threads, [&](size_t p) {
    if (!read_stretch(s, starts[p], ends[p], [&](const Transaction& t) { each(p, t); }))
      read = false;
  });
  return read;
}

bool read_transactions_one_at_a_time(std::string_view s,
                                     const std::function<void(const Transaction&)>& each) {
  size_t at = 0;
  skip_space(s, at);
  if (at >= s.size() || s[at] != '[') return false;
  ++at;
  skip_space(s, at);
  if (at < s.size() && s[at] == ']') {
    ++at;
    skip_space(s, at);
    return at == s.size();
  }
  try {
    for (;;) {
      // A record is an object; anything else is refused before it is read.
      if (at >= s.size() || s[at] != '{') return false;
      const size_t end = end_of_value(s, at);
      if (end == std::string_view::npos) return false;
      each(models::decode<Transaction>(models::to_sorted(read_json(s.substr(at, end - at)).value)));
      at = end;
      skip_space(s, at);
      if (at >= s.size()) return false;
      if (s[at] == ']') {
        ++at;
        skip_space(s, at);
        return at == s.size();
      }
      if (s[at] != ',') return false;
      ++at;
      skip_space(s, at);
    }
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<Transaction>> read_transaction_listing(std::string_view text) {
  std::vector<Transaction> rows;
  // A stored record is 520-600 bytes of text: room made once for about as
  // many rows as the text holds (pages of it never written cost no memory).
  rows.reserve(text.size() / 512 + 1);
  if (!read_transactions(text, [&](const Transaction& t) { rows.push_back(t); }))
    return std::nullopt;
  return rows;
}

}  // namespace vk::net
