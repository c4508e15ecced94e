// The categorizer alone, over 100,000 bank-statement descriptions: about two
// thirds name a merchant of the built-in table (in the capitals, numbers and
// noise statements carry), the rest match nothing.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "services/builtin_rules.h"
#include "services/categorizer.h"

namespace {

using vk::services::Categorizer;

// Takes its argument by value, so the caller's string is left alone. Only the bytes a to z change
// ('b', 98, becomes 66, 'B'), which leaves the bytes of multi-byte UTF-8 letters intact.
std::string upper_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return s;
}

// The generator starts from a fixed seed on each call, so calls within one program that pass equal
// rules return the same list.
std::vector<std::string> make_descriptions(const Categorizer& builtin) {
  std::mt19937 rng(7);
  // Gives an index from 0 to n - 1; n must not be zero, so the rule table must not be empty.
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto table = vk::services::builtin_rules();
  const char* prefix[] = {"",     "POS PURCHASE ", "DEBIT CARD ",    "ACH ",
                          "SQ *", "TST* ",         "RECURRING PMT ", "Online "};
  const char* suffix[] = {"",           " #0412", " 800-555-0199 NY",      " SEATTLE WA",
                          " REF 99231", " 04/12", " STORE 221 PORTLAND OR"};
  const char* plain[] = {"JOHN SMITH", "MEMO",      "REF",       "ORD",      "XFER",   "CHK",
                         "PPD ID",     "WEB ID",    "TRN",       "KLINE",    "MORRIS", "HALVORSEN",
                         "QUEENSWAY",  "NORTHWOOD", "DEPOT ST",  "ZELLE TO", "VENMO",  "1029384756",
                         "ZÜRICH",     "MÜLLER",    "NORDQVIST", "OKONKWO",  "WYCK"};
  std::vector<std::string> out;
  out.reserve(100000);
  while (out.size() < 100000) {
    std::string d;
    if (pick(3) != 0) {
      std::string p(table[pick(table.size())].pattern);
      // pick(4) is nonzero three times in four, so about a quarter of the merchant names keep the
      // table's own spelling.
      d = std::string(prefix[pick(std::size(prefix))]) + (pick(4) ? upper_ascii(p) : p) +
          suffix[pick(std::size(suffix))];
    } else {
      // Words that match no built-in rule, checked against the table itself.
      for (size_t n = 2 + pick(3); n > 0; --n) {
        if (!d.empty()) d += ' ';
        d += plain[pick(std::size(plain))];
      }
      d += " " + std::to_string(rng() % 100000);
      // A filler line that matches by accident is dropped without being counted, and the outer
      // loop draws afresh, possibly a merchant line this time.
      if (builtin.categorize_text(d)) continue;
    }
    out.push_back(std::move(d));
  }
  return out;
}

// Each benchmark iteration is one pass over the whole list. matched adds up across iterations, so
// the share divides by iterations times list size: 10 passes over 100,000 texts divide by
// 1,000,000.
void run(benchmark::State& state, const Categorizer& c, const std::vector<std::string>& texts) {
  size_t matched = 0;
  const std::optional<std::string> no_payee;
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto answer = c.categorize(t, no_payee);
      matched += answer.has_value();
      // Keeps the optimiser from discarding the lookup whose result is otherwise barely used.
      benchmark::DoNotOptimize(answer);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
  state.counters["matched_share"] =
      static_cast<double>(matched) / static_cast<double>(state.iterations() * texts.size());
}

void BM_Categorize_BuiltinRules(benchmark::State& state) {
  Categorizer c(vk::services::get_default_rules());
  // The library may call this function several times while settling on an iteration count; static
  // builds the list only once.
  static const auto texts = make_descriptions(c);
  run(state, c, texts);
}
BENCHMARK(BM_Categorize_BuiltinRules)->Unit(benchmark::kMillisecond);

// What automatic categorisation builds: the user's rules (some of them
// regular expressions) ahead of the built-in table.
void BM_Categorize_UserAndBuiltinRules(benchmark::State& state) {
  auto make = [](std::string cat, std::string pattern, int32_t priority, bool is_regex) {
    auto r = vk::models::CategoryRule::with_priority(std::move(cat), std::move(pattern),
                                                     "description", priority);
    r.is_regex = is_regex;
    return r;
  };
  // Backslashes are doubled for C++, so the third pattern reaches the regex engine as ^sq
  // \*.*ferry, with a literal asterisk.
  std::vector<vk::models::CategoryRule> rules = {
      make("cat_expense_coffee", "blue bottle", 100, false),
      make("cat_expense_groceries", "farmers market", 100, false),
      make("cat_expense_travel", "^sq \\*.*ferry", 100, true),
      make("cat_income_salary", "acme corp payroll", 100, false),
      make("cat_expense_fees", "fee\\s+\\d+", 0, true),
      make("cat_expense_dining", "(?i)taco\\s+truck", 0, true),
  };
  for (auto& r : vk::services::get_default_rules()) rules.push_back(std::move(r));
  Categorizer c(std::move(rules));
  // Filtered against the built-in rules alone, so both benchmarks time the same texts and their
  // results can be compared.
  static const auto texts = make_descriptions(Categorizer(vk::services::get_default_rules()));
  run(state, c, texts);
}
BENCHMARK(BM_Categorize_UserAndBuiltinRules)->Unit(benchmark::kMillisecond);

}  // namespace
