/*
 * Finds payments that repeat: transactions are grouped by a key made from the description, each
 * group of two or more is measured against five nominal intervals, and those regular enough become
 * candidates sorted by a confidence score. Groups hold pointers into the caller's vector, so it
 * must stay unchanged during detection. Category suggestions are a separate later pass over the
 * finished candidates, which looks only at those whose transactions gave no single category.
 */
#include "services/recurring_detector.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "base/utf8.h"
#include "services/categorizer.h"

namespace vk::services {

using models::Date;
using models::Decimal;
using models::RecurrenceFrequency;
using models::Transaction;

namespace {

bool is_white_space(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(c);
}

bool is_numeric(UChar32 c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct FrequencyClass {
  RecurrenceFrequency frequency;
  double nominal_days;
  double deviation_limit;
};

// In the order of comparison: a later class wins only when strictly nearer.
constexpr std::array<FrequencyClass, 5> kClasses = {{
    {RecurrenceFrequency::Weekly, 7, 3},
    {RecurrenceFrequency::Biweekly, 14, 5},
    {RecurrenceFrequency::Monthly, 30, 7},
    {RecurrenceFrequency::Quarterly, 91, 15},
    {RecurrenceFrequency::Yearly, 365, 30},
}};

// A mean of 10.5 days is 3.5 from both 7 and 14 and stays Weekly. There is no upper bound here: a
// mean of 1000 gives Yearly, and the deviation limit in evaluate rejects it.
const FrequencyClass& nearest_class(double mean_interval) {
  const FrequencyClass* best = &kClasses[0];
  for (const auto& c : kClasses)
    if (std::abs(mean_interval - c.nominal_days) < std::abs(mean_interval - best->nominal_days))
      best = &c;
  return *best;
}

struct Group {
  std::string key;
  std::vector<const Transaction*> members;
};

// The candidate of one group, or nothing when the group does not repeat
// regularly enough.
std::optional<DetectedRecurring> evaluate(Group& group) {
  // Needs at least two members, since the interval count n - 1 is a divisor below. After the sort,
  // front is the earliest transaction and back the latest.
  auto& m = group.members;
  std::stable_sort(m.begin(), m.end(),
                   [](const Transaction* a, const Transaction* b) { return a->date < b->date; });
  const size_t n = m.size();

  int64_t interval_sum = 0;
  for (size_t i = 1; i < n; ++i) interval_sum += m[i - 1]->date.days_until(m[i]->date);
  const double mean_interval = static_cast<double>(interval_sum) / static_cast<double>(n - 1);
  const FrequencyClass& cls = nearest_class(mean_interval);

  // The deviation is taken from the nominal interval, not the mean: intervals of 28 and 34 days
  // have mean 31, so Monthly; the squares 4 and 16 average 10, and the root 3.16 is within 7.
  double squares = 0;
  for (size_t i = 1; i < n; ++i) {
    double d = static_cast<double>(m[i - 1]->date.days_until(m[i]->date)) - cls.nominal_days;
    squares += d * d;
  }
  const double deviation = std::sqrt(squares / static_cast<double>(n - 1));
  if (deviation > cls.deviation_limit) return std::nullopt;

  Decimal average;
  bool consistent = true;
  try {
    Decimal sum;
    for (const Transaction* t : m) sum += t->amount;
    average = sum / Decimal::from_int(static_cast<int64_t>(n));
    // The absolute value keeps the tolerance from going negative when the amounts are. Exceeding
    // it lowers the score but does not reject the group.
    const Decimal allowed = average.abs() * Decimal(10, 2, false);
    for (const Transaction* t : m)
      if ((t->amount - average).abs() > allowed) {
        consistent = false;
        break;
      }
  } catch (const models::DecimalError&) {
    // Amounts this far out of range are not a bill anyone pays; no mean
    // could be reported truthfully, so the group is no candidate.
    return std::nullopt;
  }

  // Twelve occurrences earn the full 0.4. Two exactly weekly payments score 0.067 + 0.3 + 0.1 =
  // 0.467 and are dropped unless their amounts are consistent, which lifts them to 0.667.
  const double a = 0.4 * std::min(static_cast<double>(n) / 12.0, 1.0);
  const double b = 0.3 * (1.0 - std::min(deviation / cls.nominal_days, 1.0));
  double confidence = b + a;
  if (consistent) confidence += 0.2;
  confidence += 0.1;
  if (confidence < 0.5) return std::nullopt;

  DetectedRecurring c;
  c.description = group.key;
  for (const Transaction* t : m)
    if (t->payee) {
      c.payee = t->payee;
      break;
    }
  c.frequency = cls.frequency;
  c.average_amount = average;
  c.amount_is_consistent = consistent;
  c.transaction_type = m.front()->transaction_type;
  c.occurrence_count = n;
  c.occurrence_dates.reserve(n);
  uint64_t day_sum = 0;
  for (const Transaction* t : m) {
    c.occurrence_dates.push_back(t->date);
    day_sum += t->date.day();
  }
  // Integer division rounds down: days 14, 15 and 17 sum to 46 and give 15.
  if (cls.frequency == RecurrenceFrequency::Monthly)
    c.typical_day_of_month = static_cast<uint32_t>(day_sum / n);
  c.confidence = confidence;
  // The account is not part of the key, so a group can span accounts; the latest one is reported.
  c.account_id = m.back()->account_id;
  // Members without a category do not count as a disagreement; two different categories leave the
  // field empty.
  bool mixed = false;
  for (const Transaction* t : m) {
    if (!t->category_id) continue;
    if (!c.category_id)
      c.category_id = t->category_id;
    else if (*c.category_id != *t->category_id)
      mixed = true;
  }
  if (mixed) c.category_id.reset();
  return c;
}

}  // namespace

namespace {

// The key, and whether it holds anything but numbers, "#" and white space.
std::string group_key(std::string_view description, bool* names_something) {
  std::string lowered;
  if (is_ascii(description)) {
    lowered.assign(description);
    for (auto& ch : lowered)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  } else {
    lowered = base::full_lower_case(description);  // always well-formed UTF-8
  }

  std::vector<UChar32> cps;
  cps.reserve(lowered.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(lowered.data());
  const int32_t length = static_cast<int32_t>(lowered.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    cps.push_back(c < 0 ? 0xFFFD : c);
  }

  // Only one trailing run of numbers and '#' goes: "Store 12 #34" becomes "store 12", and "#1002"
  // becomes empty.
  size_t begin = 0, end = cps.size();
  while (begin < end && is_white_space(cps[begin])) ++begin;
  while (begin < end && is_white_space(cps[end - 1])) --end;
  while (begin < end && (is_numeric(cps[end - 1]) || cps[end - 1] == '#')) --end;
  while (begin < end && is_white_space(cps[end - 1])) --end;

  std::string key;
  key.reserve(lowered.size());
  bool gap = false;
  *names_something = false;
  for (size_t i = begin; i < end; ++i) {
    UChar32 c = cps[i];
    if (is_white_space(c)) {
      gap = true;
      continue;
    }
    if (c != '#' && !is_numeric(c)) *names_something = true;
    if (gap) key.push_back(' ');
    gap = false;
    char buf[U8_MAX_LENGTH];
    int32_t k = 0;
    // The unchecked append is valid because ill-formed input was replaced by U+FFFD when decoding.
    U8_APPEND_UNSAFE(buf, k, c);
    key.append(buf, static_cast<size_t>(k));
  }
  return key;
}

}  // namespace

std::string recurring_group_key(std::string_view description) {
  bool names_something = false;
  return group_key(description, &names_something);
}

std::vector<DetectedRecurring> detect_recurring_transactions(
    const std::vector<Transaction>& transactions) {
  // Maps a key to a position in groups, which keeps first-seen order; a pointer would break when
  // the vector grows.
  std::unordered_map<std::string, size_t> index;
  std::vector<Group> groups;
  for (const auto& t : transactions) {
    if (t.is_split) continue;
    bool names_something = false;
    std::string key = group_key(t.description, &names_something);
    // Cheque numbers and the like ("1001", "#1002", "12 34") name no payee.
    if (!names_something) continue;
    auto it = index.find(key);
    if (it == index.end()) {
      // The key is copied into the map before the next line moves it away.
      it = index.emplace(key, groups.size()).first;
      groups.push_back({std::move(key), {}});
    }
    groups[it->second].members.push_back(&t);
  }

  std::vector<DetectedRecurring> out;
  for (auto& g : groups) {
    if (g.members.size() < 2) continue;
    if (auto c = evaluate(g)) out.push_back(std::move(*c));
  }
  // Equal scores keep the order in which their groups first appeared.
  std::stable_sort(out.begin(), out.end(),
                   [](const DetectedRecurring& a, const DetectedRecurring& b) {
                     return a.confidence > b.confidence;
                   });
  return out;
}

void enhance_with_category_suggestions(std::vector<DetectedRecurring>& candidates,
                                       const std::vector<models::CategoryRule>& rules) {
  const Categorizer categorizer(rules);
  for (auto& c : candidates) {
    if (c.category_id) continue;
    // The payee is tried before the description, which here is the normalised group key.
    std::optional<std::string> found =
        categorizer.categorize_text(c.payee ? std::string_view(*c.payee) : c.description);
    if (!found) found = categorizer.categorize_text(c.description);
    if (found) c.suggested_category_id = std::move(found);
  }
}

}  // namespace vk::services
