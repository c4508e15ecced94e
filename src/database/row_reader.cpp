/*
 * Turns the columns of a row into domain values in two stages. The strict text() read comes first
 * and throws on a wrong storage class or invalid UTF-8; only text that passes it reaches a lenient
 * parser, which puts a default in place of what it cannot read.
 */
#include "database/row_reader.h"

namespace vk::database {

namespace repository {

models::Decimal parse_decimal(std::string_view text) {
  return models::Decimal::parse(text).value_or(models::Decimal());
}

models::Date parse_date(std::string_view text) {
  // The fallback is taken from the clock at each call, so the same unreadable text can read as
  // different dates on different days.
  if (auto d = models::Date::parse(text)) return *d;
  return models::Date::today_utc();
}

models::Timestamp parse_datetime(std::string_view text) {
  if (auto t = models::Timestamp::parse_stored(text)) return *t;
  return models::Timestamp::now();
}

}  // namespace repository

std::optional<std::string> Row::optional_text(int index) const {
  // The NULL test has to come first, because text() throws on NULL.
  if (is_null(index)) return std::nullopt;
  return text(index);
}

std::optional<int32_t> Row::optional_int32(int index) const {
  if (is_null(index)) return std::nullopt;
  return int32(index);
}

std::optional<int64_t> Row::optional_int64(int index) const {
  if (is_null(index)) return std::nullopt;
  return int64(index);
}

// An amount stored as the INTEGER 5 throws in text() and never reaches the parser.
models::Decimal Row::amount(int index) const { return repository::parse_decimal(text(index)); }

std::optional<models::Decimal> Row::optional_amount(int index) const {
  if (is_null(index)) return std::nullopt;
  return amount(index);
}

models::Date Row::date(int index) const { return repository::parse_date(text(index)); }

std::optional<models::Date> Row::optional_date(int index) const {
  if (is_null(index)) return std::nullopt;
  return date(index);
}

models::Timestamp Row::timestamp(int index) const {
  return repository::parse_datetime(text(index));
}

std::optional<models::Timestamp> Row::optional_timestamp(int index) const {
  if (is_null(index)) return std::nullopt;
  return timestamp(index);
}

}  // namespace vk::database
