// Decimal: the exact money amount.
//
// A sign, an unsigned coefficient below 2^96 and a scale 0..28; the value is
// coefficient / 10^scale. The scale is kept as given ("12.50" stays "12.50").
// Every arithmetic operation is checked: a result outside the range throws
// DecimalError, never wraps. Comparison is by value (12.50 == 12.5); compare
// to_string() when the scale matters.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vk::models {

class DecimalError : public base::Error {
 public:
  using base::Error::Error;
};

class Decimal {
 public:
  using u128 = unsigned __int128;
  static constexpr u128 kMaxCoefficient = (u128(1) << 96) - 1;
  static constexpr uint32_t kMaxScale = 28;

  constexpr Decimal() = default;  // 0, scale 0
  // Throws DecimalError when coefficient or scale is out of range.
  Decimal(u128 coefficient, uint32_t scale, bool negative);
  static Decimal from_int(int64_t v);
  static Decimal zero() { return Decimal(); }

  // Exact decimal text: optional sign, digits, optional point and fraction.
  // Fraction digits beyond 28 are rounded half to even. nullopt when the text
  // is not of that form or the value is out of range.
  static std::optional<Decimal> parse(std::string_view text);
  // Decimal text with an exponent ("1.5e3", "1e-2"); also plain text.
  static std::optional<Decimal> parse_scientific(std::string_view text);
  // The shortest decimal text that reads back as the same double, read exactly.
  static std::optional<Decimal> from_double(double v);

  std::string to_string() const;  // "-12.50", "0", "3"; zero never has a sign
  double to_double() const;

  bool is_zero() const { return coeff_ == 0; }
  bool is_negative() const { return negative_ && coeff_ != 0; }
  uint32_t scale() const { return scale_; }
  u128 coefficient() const { return coeff_; }

  Decimal operator-() const;
  Decimal abs() const;
  // Sums keep the larger scale.
  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  // The sum for totals over many amounts of different scales: at the larger
  // scale while it fits, otherwise with as few of the smallest decimals
  // given up (half to even) as make room for the integer part. Throws
  // DecimalError only when the integer part itself is out of range.
  Decimal add_fitted(const Decimal& o) const;
  // Product of two amounts: the scales add; when that exceeds 28 or the
  // coefficient overflows, fraction digits are rounded away (half to even)
  // while any remain; otherwise DecimalError.
  Decimal operator*(const Decimal& o) const;
  // Multiplication by an integer keeps the amount's scale.
  Decimal operator*(int64_t k) const;
  // Exact quotient at the smallest scale >= the dividend's when it
  // terminates, else as many fraction digits as fit (<= 28), half to even.
  // Division by zero throws DecimalError.
  Decimal operator/(const Decimal& o) const;
  // Round to at most dp fraction digits, half to even.
  Decimal round_dp(uint32_t dp) const;
  // Same value written with exactly `scale` digits (rounding half to even when
  // digits are dropped). Throws when the coefficient would overflow.
  Decimal rescale(uint32_t scale) const;

  std::strong_ordering operator<=>(const Decimal& o) const;
  bool operator==(const Decimal& o) const { return (*this <=> o) == 0; }

 private:
  u128 coeff_ = 0;
  uint32_t scale_ = 0;
  bool negative_ = false;
};

}  // namespace vk::models
