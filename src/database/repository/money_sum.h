// MoneySum: an exact sum of stored amount texts for the loops that add up
// every transaction. It gives the same value and scale as adding the parsed
// amounts with Decimal (the largest scale of the terms), but adds the plain
// texts amounts are stored as ("-12.50", up to 18 digits) in a wide integer
// instead of checked 96-bit arithmetic, which is several times faster. Other
// texts go through the lenient reader (unreadable text adds 0).
//
// total() throws DecimalError when the sum leaves the range of money
// amounts (also when a partial sum went far beyond it, past 2^122).
#pragma once

#include <cstdint>
#include <string_view>

#include "database/row_reader.h"
#include "models/decimal.h"

namespace vk::database::repository {

class MoneySum {
 public:
  // Adds the amount the text stands for, or subtracts it.
  void add(std::string_view text, bool subtract) {
    if (!add_plain(text, subtract)) {
      lenient_ = true;
      if (overflow_) return;
      const models::Decimal d = parse_decimal(text);
      // A long amount can take the checked part out of range; the sum is
      // then as unreadable as one whose wide part overflowed, and total()
      // says so, rather than the adding itself failing halfway.
      try {
        if (subtract)
          rest_ -= d;
        else
          rest_ += d;
      } catch (const models::DecimalError&) {
        overflow_ = true;
      }
    }
  }

  // Takes in another sum's terms as if they had been added after these.
  // False, with nothing changed, when either sum holds a term read by the
  // lenient reader: those are added with rounding, where order can count.
  bool merge(const MoneySum& other) {
    if (lenient_ || other.lenient_) return false;
    overflow_ = overflow_ || other.overflow_;
    if (overflow_) return true;
    __int128 term = other.sum_;
    for (; scale_ < other.scale_; ++scale_) {
      sum_ *= 10;
      if (sum_ > kLimit || sum_ < -kLimit) return overflow_ = true;
    }
    for (uint32_t s = other.scale_; s < scale_; ++s) {
      term *= 10;
      if (term > kLimit || term < -kLimit) return overflow_ = true;
    }
    sum_ += term;
    if (sum_ > kLimit || sum_ < -kLimit) overflow_ = true;
    return true;
  }

  models::Decimal total() const {
    const bool negative = sum_ < 0;
    const unsigned __int128 magnitude =
        negative ? static_cast<unsigned __int128>(-sum_) : static_cast<unsigned __int128>(sum_);
    if (overflow_ || magnitude > models::Decimal::kMaxCoefficient)
      throw models::DecimalError("Decimal overflow");
    return models::Decimal(magnitude, scale_, negative) + rest_;
  }

 private:
  static constexpr int kMaxDigits = 18;
  // Far above the 96-bit range of money amounts, far below overflow of the
  // 128-bit accumulator even after one more term or rescaling.
  static constexpr __int128 kLimit = static_cast<__int128>(1) << 122;

  static __int128 pow10(uint32_t n) {
    __int128 p = 1;
    while (n-- > 0) p *= 10;
    return p;
  }

  bool add_plain(std::string_view s, bool subtract) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
      negative = s[0] == '-';
      s.remove_prefix(1);
    }
    int64_t coefficient = 0;
    int digits = 0;
    int fraction = -1;
    for (char c : s) {
      if (c >= '0' && c <= '9') {
        if (++digits > kMaxDigits) return false;
        coefficient = coefficient * 10 + (c - '0');
        if (fraction >= 0) ++fraction;
      } else if (c == '.' && fraction < 0) {
        fraction = 0;
      } else {
        return false;
      }
    }
    if (digits == 0) return false;
    if (overflow_) return true;
    const uint32_t scale = fraction < 0 ? 0 : static_cast<uint32_t>(fraction);
    __int128 term = negative != subtract ? -static_cast<__int128>(coefficient) : coefficient;
    if (scale > scale_) {
      // Bring the sum to the finer scale first (at most 18 steps).
      for (; scale_ < scale; ++scale_) {
        sum_ *= 10;
        if (sum_ > kLimit || sum_ < -kLimit) {
          overflow_ = true;
          return true;
        }
      }
    } else if (scale < scale_) {
      term *= pow10(scale_ - scale);  // both scales are at most 18
    }
    sum_ += term;
    if (sum_ > kLimit || sum_ < -kLimit) overflow_ = true;
    return true;
  }

  __int128 sum_ = 0;
  uint32_t scale_ = 0;
  bool overflow_ = false;
  bool lenient_ = false;
  models::Decimal rest_;
};

}  // namespace vk::database::repository
