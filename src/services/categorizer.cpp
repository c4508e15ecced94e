#include "services/categorizer.h"

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <numeric>

#include "base/utf8.h"

namespace vk::services {

namespace {

// Which text a rule reads, as a bit so a pass can select several kinds.
enum FieldKind : uint8_t { kDescriptionField = 1, kPayeeField = 2, kOtherField = 4 };

// The rules one pass over one text may consider.
enum Mode : size_t {
  kAllFields,        // a transaction without a payee: every rule reads the description
  kNotPayee,         // the description of a transaction that has a payee
  kPayeeOnly,        // the payee of a transaction that has one
  kDescriptionOnly,  // a bare text
  kModeCount
};
constexpr std::array<uint8_t, kModeCount> kModeMask = {
    kDescriptionField | kPayeeField | kOtherField, kDescriptionField | kOtherField, kPayeeField,
    kDescriptionField};

// Ranks order the rules by priority (higher first), then by list position;
// the winner of a text is the matching rule of smallest rank.
constexpr uint32_t kNoMatch = UINT32_MAX;

FieldKind kind_of(const std::string& field) {
  if (field == "description") return kDescriptionField;
  if (field == "payee") return kPayeeField;
  return kOtherField;
}

bool in_mode(uint8_t kind, Mode mode) { return (kind & kModeMask[mode]) != 0; }

void ascii_lower(std::string_view text, std::string& out) {
  out.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
  }
}

// Aho–Corasick automaton over the lower-cased plain patterns, with a full
// transition table over byte classes (bytes that occur in no pattern share
// one class). Each state knows, per mode, the smallest rank among the
// patterns that end there, so a scan is one table step and one min per byte.
// Upper-case ASCII letters share the class of their lower-case letter, which
// lets ASCII text be scanned without lower-casing it first: for ASCII the
// full Unicode mapping is exactly A–Z to a–z.
class PlainMatcher {
 public:
  void add(std::string pattern, uint8_t kind, uint32_t rank) {
    entries_.push_back({std::move(pattern), kind, rank});
  }

  void build() {
    classes_.fill(0);
    uint32_t next_class = 1;
    for (const auto& e : entries_)
      for (unsigned char b : e.pattern)
        if (classes_[b] == 0) classes_[b] = next_class++;
    for (int c = 'A'; c <= 'Z'; ++c) classes_[c] = classes_[c + ('a' - 'A')];
    width_ = next_class;

    // The trie: transition 0 means "no child" until the links are filled in
    // (no edge ever leads back to the root).
    delta_.assign(width_, 0);
    std::vector<std::array<uint32_t, kModeCount>> best(1);
    best[0].fill(kNoMatch);
    for (const auto& e : entries_) {
      uint32_t s = 0;
      for (unsigned char b : e.pattern) {
        uint32_t& next = delta_[size_t{s} * width_ + classes_[b]];
        if (next == 0) {
          next = static_cast<uint32_t>(best.size());
          best.emplace_back().fill(kNoMatch);
          delta_.resize(delta_.size() + width_, 0);
        }
        s = delta_[size_t{s} * width_ + classes_[b]];
      }
      for (size_t m = 0; m < kModeCount; ++m)
        if (in_mode(e.kind, static_cast<Mode>(m))) best[s][m] = std::min(best[s][m], e.rank);
    }

    // Breadth first: a state's failure state is shallower, so its row and
    // its outputs are complete before the state itself is reached.
    std::vector<uint32_t> fail(best.size(), 0);
    std::deque<uint32_t> queue;
    for (uint32_t c = 0; c < width_; ++c)
      if (uint32_t v = delta_[c]; v != 0) queue.push_back(v);
    while (!queue.empty()) {
      uint32_t u = queue.front();
      queue.pop_front();
      for (size_t m = 0; m < kModeCount; ++m) best[u][m] = std::min(best[u][m], best[fail[u]][m]);
      for (uint32_t c = 0; c < width_; ++c) {
        uint32_t& slot = delta_[size_t{u} * width_ + c];
        uint32_t via_fail = delta_[size_t{fail[u]} * width_ + c];
        if (slot != 0) {
          fail[slot] = via_fail;
          queue.push_back(slot);
        } else {
          slot = via_fail;
        }
      }
    }

    for (size_t m = 0; m < kModeCount; ++m) {
      out_[m].resize(best.size());
      min_rank_[m] = kNoMatch;
      for (size_t s = 0; s < best.size(); ++s) out_[m][s] = best[s][m];
      for (const auto& e : entries_)
        if (in_mode(e.kind, static_cast<Mode>(m))) min_rank_[m] = std::min(min_rank_[m], e.rank);
    }
    entries_.clear();
    entries_.shrink_to_fit();
  }

  uint32_t min_rank(Mode mode) const { return min_rank_[mode]; }

  // Scans text that may still hold upper-case ASCII. Returns false, leaving
  // best alone, when the text holds a non-ASCII byte and needs the Unicode
  // mapping first.
  bool scan_ascii(std::string_view text, Mode mode, uint32_t& best) const {
    const uint32_t* out = out_[mode].data();
    uint32_t s = 0, b = std::min(best, out[0]);
    for (char ch : text) {
      auto c = static_cast<unsigned char>(ch);
      if (c & 0x80) return false;
      s = delta_[size_t{s} * width_ + classes_[c]];
      b = std::min(b, out[s]);
    }
    best = b;
    return true;
  }

  void scan(std::string_view lowered, Mode mode, uint32_t& best) const {
    const uint32_t* out = out_[mode].data();
    uint32_t s = 0, b = std::min(best, out[0]);
    for (char ch : lowered) {
      s = delta_[size_t{s} * width_ + classes_[static_cast<unsigned char>(ch)]];
      b = std::min(b, out[s]);
    }
    best = b;
  }

 private:
  struct Entry {
    std::string pattern;
    uint8_t kind;
    uint32_t rank;
  };
  std::vector<Entry> entries_;  // only until build()
  std::array<uint32_t, 256> classes_{};
  uint32_t width_ = 1;
  std::vector<uint32_t> delta_;
  std::array<std::vector<uint32_t>, kModeCount> out_;
  std::array<uint32_t, kModeCount> min_rank_{};
};

RE2::Options regex_options() {
  RE2::Options options;  // UTF-8, case-sensitive
  options.set_log_errors(false);
  return options;
}

}  // namespace

struct Categorizer::Impl {
  struct CompiledRule {
    std::string category_id;
    std::string pattern;  // lower-cased
    std::string field;
    std::unique_ptr<RE2> expression;
    int32_t priority = 0;
    uint8_t kind = kOtherField;
    uint32_t rank = 0;
  };

  std::vector<CompiledRule> rules;  // list order
  std::vector<uint32_t> rule_of_rank;
  PlainMatcher plain;
  // The expressions, in list order, with their rule indices. The set is
  // absent when it could not be compiled as a whole; the expressions are
  // then tried one by one.
  std::vector<uint32_t> regex_rules;
  std::unique_ptr<RE2::Set> regex_set;
  std::array<uint32_t, kModeCount> regex_min_rank{};

  explicit Impl(std::vector<models::CategoryRule> source) {
    const RE2::Options options = regex_options();
    rules.reserve(source.size());
    for (auto& r : source) {
      CompiledRule c;
      if (r.is_regex) {
        auto re = std::make_unique<RE2>(r.pattern, options);
        if (re->ok()) c.expression = std::move(re);
      }
      c.pattern = base::full_lower_case(r.pattern);
      c.category_id = std::move(r.category_id);
      c.field = std::move(r.field);
      c.priority = r.priority;
      c.kind = kind_of(c.field);
      rules.push_back(std::move(c));
    }

    rule_of_rank.resize(rules.size());
    std::iota(rule_of_rank.begin(), rule_of_rank.end(), 0u);
    std::stable_sort(rule_of_rank.begin(), rule_of_rank.end(), [this](uint32_t a, uint32_t b) {
      return rules[a].priority > rules[b].priority;
    });
    for (uint32_t rank = 0; rank < rule_of_rank.size(); ++rank)
      rules[rule_of_rank[rank]].rank = rank;

    regex_min_rank.fill(kNoMatch);
    for (uint32_t i = 0; i < rules.size(); ++i) {
      auto& c = rules[i];
      if (c.expression) {
        regex_rules.push_back(i);
        for (size_t m = 0; m < kModeCount; ++m)
          if (in_mode(c.kind, static_cast<Mode>(m)))
            regex_min_rank[m] = std::min(regex_min_rank[m], c.rank);
      } else {
        plain.add(c.pattern, c.kind, c.rank);
      }
    }
    plain.build();

    if (!regex_rules.empty()) {
      auto set = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
      bool ok = true;
      for (uint32_t i : regex_rules)
        ok = ok && set->Add(rules[i].expression->pattern(), nullptr) >= 0;
      if (ok && set->Compile()) regex_set = std::move(set);
    }
  }

  void match_regex(const std::string& lowered, Mode mode, uint32_t& best) const {
    if (regex_min_rank[mode] >= best) return;
    if (regex_set) {
      std::vector<int> hits;
      RE2::Set::ErrorInfo info{};
      if (regex_set->Match(lowered, &hits, &info)) {
        for (int h : hits) {
          const auto& c = rules[regex_rules[static_cast<size_t>(h)]];
          if (in_mode(c.kind, mode)) best = std::min(best, c.rank);
        }
        return;
      }
      if (info.kind == RE2::Set::kNoError) return;  // nothing matched
      // The set ran out of memory on this text: ask each expression.
    }
    for (uint32_t i : regex_rules) {
      const auto& c = rules[i];
      if (c.rank < best && in_mode(c.kind, mode) && RE2::PartialMatch(lowered, *c.expression))
        best = c.rank;
    }
  }

  // One text against the rules of one mode; lowers best to the smallest
  // matching rank.
  void match(std::string_view text, Mode mode, uint32_t& best) const {
    if (std::min(plain.min_rank(mode), regex_min_rank[mode]) >= best) return;
    std::string lowered;
    if (plain.scan_ascii(text, mode, best)) {
      if (regex_min_rank[mode] >= best) return;
      ascii_lower(text, lowered);
    } else {
      lowered = base::full_lower_case(text);
      plain.scan(lowered, mode, best);
    }
    match_regex(lowered, mode, best);
  }

  std::optional<std::string> answer(uint32_t best) const {
    if (best == kNoMatch) return std::nullopt;
    return rules[rule_of_rank[best]].category_id;
  }
};

Categorizer::Categorizer(std::vector<models::CategoryRule> rules)
    : impl_(std::make_unique<Impl>(std::move(rules))) {}
Categorizer::Categorizer(Categorizer&&) noexcept = default;
Categorizer& Categorizer::operator=(Categorizer&&) noexcept = default;
Categorizer::~Categorizer() = default;

std::optional<std::string> Categorizer::categorize(const models::Transaction& transaction) const {
  return categorize(transaction.description, transaction.payee);
}

std::optional<std::string> Categorizer::categorize(std::string_view description,
                                                   const std::optional<std::string>& payee) const {
  if (impl_->rules.empty()) return std::nullopt;
  uint32_t best = kNoMatch;
  if (payee) {
    impl_->match(*payee, kPayeeOnly, best);
    impl_->match(description, kNotPayee, best);
  } else {
    impl_->match(description, kAllFields, best);
  }
  return impl_->answer(best);
}

std::optional<std::string> Categorizer::categorize_text(std::string_view text) const {
  uint32_t best = kNoMatch;
  impl_->match(text, kDescriptionOnly, best);
  return impl_->answer(best);
}

}  // namespace vk::services
