#include "services/importer/row_parser.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "models/decimal.h"
#include "models/record_id.h"
#include "services/importer/date_pattern.h"
#include "services/importer/import_error.h"
#include "services/importer/siphash.h"
#include "services/importer/text.h"

namespace vk::services::importer {

namespace {

constexpr std::string_view kFallbackPatterns[] = {"%Y-%m-%d", "%m/%d/%Y", "%m/%d/%y", "%d/%m/%Y",
                                                   "%Y/%m/%d", "%m-%d-%Y", "%d-%m-%Y"};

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
  if (std::isnan(*v)) n = 0;
  else if (*v >= 9.2e18) n = std::numeric_limits<int64_t>::max();
  else if (*v <= -9.2e18) n = std::numeric_limits<int64_t>::min();
  else n = static_cast<int64_t>(*v);
  if (n < kSerialOf1970) return std::nullopt;
  int64_t days = n - kSerialOf1970;
  if (days > 3'000'000) return std::nullopt;  // far past 9999-12-31
  return models::Date().add_days(days);
}

}  // namespace

std::string import_identity(const RawTransaction& row) {
  std::string message;
  message.reserve(row.date.size() + row.description.size() + row.amount.size() + 3);
  message.append(row.date).push_back('\xFF');
  message.append(row.description).push_back('\xFF');
  message.append(row.amount).push_back('\xFF');
  char hex[17];
  std::snprintf(hex, sizeof hex, "%" PRIx64, siphash13(0, 0, message));
  return hex;
}

std::optional<models::Date> parse_statement_date(std::string_view trimmed, std::string_view pattern) {
  if (auto d = read_date_with_pattern(trimmed, pattern)) return d;
  for (std::string_view p : kFallbackPatterns)
    if (auto d = read_date_with_pattern(trimmed, p)) return d;
  return serial_date(trimmed);
}

ParsedRow parse_row(const RawTransaction& row, std::string_view date_format) {
  std::string_view trimmed = text::trim(row.date);
  auto date = parse_statement_date(trimmed, date_format);
  if (!date) throw ImportError::bad_date(trimmed);

  auto amount = models::Decimal::parse(text::remove_bytes(row.amount, "$, +"));
  if (!amount) throw ImportError::bad_amount(row.amount);
  auto type = amount->is_negative() ? models::TransactionType::Expense
                                    : models::TransactionType::Income;
  return ParsedRow{*date, type, amount->abs(), import_identity(row)};
}

models::Transaction make_transaction(ParsedRow parsed, const RawTransaction& row,
                                     const std::string& account_id,
                                     std::optional<std::string> id) {
  models::Transaction t =
      models::Transaction::create_with_id(id ? std::move(*id) : models::new_record_id(),
                                          account_id, parsed.type, parsed.amount, parsed.date,
                                          row.description);
  t.imported_id = std::move(parsed.identity);
  t.status = models::TransactionStatus::Cleared;
  return t;
}

models::Transaction parse_transaction(const RawTransaction& row, const std::string& account_id,
                                      std::string_view date_format) {
  return make_transaction(parse_row(row, date_format), row, account_id);
}

void disambiguate_import_ids(std::vector<models::Transaction>& transactions) {
  std::unordered_map<std::string, uint64_t> seen;
  for (auto& t : transactions) {
    if (!t.imported_id) continue;
    auto [it, fresh] = seen.try_emplace(*t.imported_id, 1);
    if (fresh) continue;
    t.imported_id = it->first + "-" + std::to_string(it->second);
    ++it->second;
  }
}

}  // namespace vk::services::importer
