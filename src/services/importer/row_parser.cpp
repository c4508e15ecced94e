#include "services/importer/row_parser.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "models/decimal.h"
#include "models/record_id.h"
#include "services/importer/amount_text.h"
#include "services/importer/date_pattern.h"
#include "services/importer/import_error.h"
#include "services/importer/siphash.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

constexpr std::string_view kFallbackPatterns[] = {"%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y", "%d/%m/%Y",
                                                  "%Y/%m/%d", "%m-%d-%Y", "%d-%m-%Y"};

// The fallbacks of a whole statement read in one day/month order. Year-first
// patterns serve both orders; the day-first list also reads the two-digit
// years and dotted dates of European statements.
constexpr std::string_view kMonthFirstPatterns[] = {"%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y", "%Y/%m/%d",
                                                    "%m-%d-%Y"};
constexpr std::string_view kDayFirstPatterns[] = {"%Y-%m-%d", "%d/%m/%Y", "%Y/%m/%d", "%d-%m-%Y",
                                                  "%d/%m/%y", "%d-%m-%y", "%d.%m.%Y", "%d.%m.%y"};

// Where a pattern names the month and the day: npos when it does not.
size_t first_of(std::string_view pattern, std::string_view directives) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    size_t k = i + 1;
    if (pattern[k] == '-' || pattern[k] == '_' || pattern[k] == '0') ++k;
    if (k < pattern.size() && directives.find(pattern[k]) != std::string_view::npos) return i;
    i = k;  // "%%" and the directive itself are passed over
  }
  return std::string_view::npos;
}

// The day count of a spreadsheet serial number from 1970-01-01.
constexpr int64_t kSerialOf1970 = 25569;

// A floating-point text: optional sign, digits with an optional point and
// exponent, or inf / infinity / nan in any case.
std::optional<double> read_float(std::string_view s) {
  bool plus = s.starts_with('+');
  if (plus) s.remove_prefix(1);
  if (s.empty() || (plus && s.front() == '-') || s.find('(') != std::string_view::npos)
    return std::nullopt;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range && p == s.data() + s.size()) {
    size_t e = s.find_first_of("eE");
    bool tiny = e != std::string_view::npos && s.substr(e + 1).starts_with('-');
    return tiny ? 0.0 : (s.starts_with('-') ? -HUGE_VAL : HUGE_VAL);
  }
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<models::Date> serial_date(std::string_view t) {
  auto v = read_float(t);
  if (!v) return std::nullopt;
  // Cut toward zero, saturating; not-a-number counts as 0.
  int64_t n;
  if (std::isnan(*v))
    n = 0;
  else if (*v >= 9.2e18)
    n = std::numeric_limits<int64_t>::max();
  else if (*v <= -9.2e18)
    n = std::numeric_limits<int64_t>::min();
  else
    n = static_cast<int64_t>(*v);
  if (n < kSerialOf1970) return std::nullopt;
  int64_t days = n - kSerialOf1970;
  if (days > 3'000'000) return std::nullopt;  // far past 9999-12-31
  return models::Date().add_days(days);
}

// The digits an amount is written with, as the money forms count them: the
// whole part without leading zeros and the fraction without trailing zeros
// (0.05 has two, 1200 four, 12345678901234567890 twenty).
size_t written_digits(const models::Decimal& amount) {
  models::Decimal::u128 c = amount.coefficient();
  uint32_t scale = amount.scale();
  while (c != 0 && scale > 0 && c % 10 == 0) c /= 10, --scale;
  size_t digits = 0;
  for (models::Decimal::u128 rest = c; rest != 0; rest /= 10) ++digits;
  return c == 0 ? 0 : std::max<size_t>(digits, scale);
}

}  // namespace

std::string import_identity(const RawRowView& row) {
  std::string message;
  message.reserve(row.date.size() + row.description.size() + row.amount.size() + 3);
  message.append(row.date).push_back('\xFF');
  message.append(row.description).push_back('\xFF');
  message.append(row.amount).push_back('\xFF');
  char hex[17];
  std::snprintf(hex, sizeof hex, "%" PRIx64, siphash13(0, 0, message));
  return hex;
}

std::optional<DateOrder> pattern_date_order(std::string_view pattern) {
  size_t month = first_of(pattern, "mbBhDx");
  size_t day = first_of(pattern, "deDx");
  if (month == std::string_view::npos || day == std::string_view::npos) return std::nullopt;
  if (month == day) return DateOrder::MonthFirst;  // %D and %x are month/day/year
  return month < day ? DateOrder::MonthFirst : DateOrder::DayFirst;
}

DateOrder preferred_date_order(std::string_view pattern) {
  return pattern_date_order(pattern).value_or(DateOrder::MonthFirst);
}

std::optional<models::Date> parse_statement_date(std::string_view trimmed, std::string_view pattern,
                                                 DateOrder order) {
  auto own = pattern_date_order(pattern);
  if (!own || *own == order)
    if (auto d = read_date_with_pattern(trimmed, pattern)) return d;
  if (order == DateOrder::MonthFirst) {
    for (std::string_view p : kMonthFirstPatterns)
      if (auto d = read_date_with_pattern(trimmed, p)) return d;
  } else {
    for (std::string_view p : kDayFirstPatterns)
      if (auto d = read_date_with_pattern(trimmed, p)) return d;
  }
  return serial_date(trimmed);
}

DateOrder choose_date_order(size_t count, const std::function<std::string_view(size_t)>& date,
                            std::string_view pattern) {
  const DateOrder preferred = preferred_date_order(pattern);
  const DateOrder other =
      preferred == DateOrder::MonthFirst ? DateOrder::DayFirst : DateOrder::MonthFirst;
  size_t read_preferred = 0;
  for (size_t i = 0; i < count; ++i)
    if (parse_statement_date(text::trim(date(i)), pattern, preferred)) ++read_preferred;
  if (read_preferred == count) return preferred;
  size_t read_other = 0;
  for (size_t i = 0; i < count; ++i)
    if (parse_statement_date(text::trim(date(i)), pattern, other)) ++read_other;
  return read_other > read_preferred ? other : preferred;
}

std::optional<models::Date> parse_statement_date(std::string_view trimmed,
                                                 std::string_view pattern) {
  if (auto d = read_date_with_pattern(trimmed, pattern)) return d;
  for (std::string_view p : kFallbackPatterns)
    if (auto d = read_date_with_pattern(trimmed, p)) return d;
  return serial_date(trimmed);
}

std::optional<models::Decimal> parse_statement_amount(std::string_view text) {
  std::string cleaned = text::remove_bytes(text, "$ +");
  // Banks and spreadsheets write money out in parentheses: "(5.00)" is -5.00.
  // Only a bare number may stand inside; "(-5)" and "-(5)" mean nothing.
  if (cleaned.size() > 2 && cleaned.front() == '(' && cleaned.back() == ')') {
    if (cleaned[1] == '-') return std::nullopt;
    cleaned = "-" + cleaned.substr(1, cleaned.size() - 2);
  }
  if (cleaned.find(',') != std::string::npos) {
    auto resolved = resolve_commas(cleaned);
    if (!resolved) return std::nullopt;
    cleaned = std::move(*resolved);
  }
  return models::Decimal::parse(cleaned);
}

ParsedRow parse_row(const RawRowView& row, std::string_view date_format,
                    std::optional<DateOrder> order) {
  if (row.reader_error) throw ImportError(ImportError::Kind::Parse, std::string(*row.reader_error));
  std::string_view trimmed = text::trim(row.date);
  auto date = order ? parse_statement_date(trimmed, date_format, *order)
                    : parse_statement_date(trimmed, date_format);
  if (!date) throw ImportError::bad_date(trimmed);

  auto amount = parse_statement_amount(row.amount);
  if (!amount) throw ImportError::bad_amount(row.amount);
  // The screens show money through floating numbers, exact to fifteen
  // digits, and every money form refuses more: a longer amount would be
  // stored and then shown rounded.
  if (written_digits(*amount) > kMaxAmountDigits)
    throw ImportError::amount_out_of_range(row.amount);
  auto type =
      amount->is_negative() ? models::TransactionType::Expense : models::TransactionType::Income;
  return ParsedRow{*date, type, amount->abs(), import_identity(row)};
}

models::Transaction make_transaction(ParsedRow parsed, const RawRowView& row,
                                     const std::string& account_id, std::optional<std::string> id) {
  models::Transaction t = models::Transaction::create_with_id(
      id ? std::move(*id) : models::new_record_id(), account_id, parsed.type, parsed.amount,
      parsed.date, std::string(row.description));
  t.imported_id = std::move(parsed.identity);
  t.status = models::TransactionStatus::Cleared;
  return t;
}

models::Transaction parse_transaction(const RawRowView& row, const std::string& account_id,
                                      std::string_view date_format) {
  return make_transaction(parse_row(row, date_format), row, account_id);
}

namespace {

// Gives the second and later of one identity its repeat number.
class Repeats {
 public:
  void number(std::string& identity) {
    auto [it, fresh] = seen_.try_emplace(identity, 1);
    if (fresh) return;
    identity = it->first + "-" + std::to_string(it->second);
    ++it->second;
  }

 private:
  std::unordered_map<std::string, uint64_t> seen_;
};

}  // namespace

void disambiguate_import_ids(std::vector<models::Transaction>& transactions) {
  Repeats repeats;
  for (auto& t : transactions)
    if (t.imported_id) repeats.number(*t.imported_id);
}

void disambiguate_import_ids(size_t count, const std::function<std::string&(size_t)>& identity) {
  Repeats repeats;
  for (size_t i = 0; i < count; ++i) repeats.number(identity(i));
}

}  // namespace vk::services::importer
