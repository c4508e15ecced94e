// MoneySum: an exact sum of stored amount texts for the loops that add up
// every transaction. It gives the same value and scale as adding the parsed
// amounts with Decimal (the largest scale of the terms), but adds the plain
// texts amounts are stored as ("-12.50", up to 18 digits) in a wide integer
// instead of checked 96-bit arithmetic, which is several times faster. Other
// texts go through the lenient reader (unreadable text adds 0).
//
// The sum does not depend on the order of the terms: the longer amounts
// are added exactly too, at the finest scale (28) in a 256-bit integer,
// so a sum whose terms come in an order where some partial sum would not
// be a money amount (a tiny fraction, then a 28-digit debit, then the
// credit that cancels it) is still the money amount it ends at. A restore
// stores rows in the file's order, and a backup writes them newest first.
//
// total() throws DecimalError when the sum leaves the range of money
// amounts (also when a partial sum of the short amounts went far beyond
// it, past 2^122).
#pragma once

#include <algorithm>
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
      rest_.add(d.coefficient(), models::Decimal::kMaxScale - d.scale(),
                d.is_negative() != subtract);
      rest_scale_ = std::max(rest_scale_, d.scale());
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
    if (overflow_) throw models::DecimalError("Decimal overflow");
    if (!lenient_) {
      if (magnitude > models::Decimal::kMaxCoefficient)
        throw models::DecimalError("Decimal overflow");
      return models::Decimal(magnitude, scale_, negative);
    }
    // The scale of the sum is the finest of its terms', as Decimal adds.
    Wide all = rest_;
    all.add(magnitude, models::Decimal::kMaxScale - scale_, negative);
    const uint32_t scale = std::max(scale_, rest_scale_);
    return all.to_decimal(scale);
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

  // A signed 256-bit integer (two's complement, least significant limb
  // first) holding amounts at scale 28: a term is below 2^96 * 10^28 <
  // 2^190, so 2^60 terms cannot overflow it.
  struct Wide {
    uint64_t limb[4] = {0, 0, 0, 0};

    // Adds (or, negative, subtracts) magnitude * 10^up, up <= 28.
    void add(unsigned __int128 magnitude, uint32_t up, bool negative) {
      uint64_t term[4] = {static_cast<uint64_t>(magnitude), static_cast<uint64_t>(magnitude >> 64),
                          0, 0};
      for (; up > 0; --up) {  // times ten, limb by limb
        unsigned __int128 carry = 0;
        for (uint64_t& l : term) {
          carry += static_cast<unsigned __int128>(l) * 10;
          l = static_cast<uint64_t>(carry);
          carry >>= 64;
        }
      }
      if (negative) {  // two's complement of the term
        unsigned __int128 carry = 1;
        for (uint64_t& l : term) {
          carry += static_cast<uint64_t>(~l);
          l = static_cast<uint64_t>(carry);
          carry >>= 64;
        }
      }
      unsigned __int128 carry = 0;
      for (int i = 0; i < 4; ++i) {
        carry += static_cast<unsigned __int128>(limb[i]) + term[i];
        limb[i] = static_cast<uint64_t>(carry);
        carry >>= 64;
      }
    }

    // The value at `scale` (<= 28): exact, since no term is finer. Throws
    // DecimalError when it is no money amount.
    models::Decimal to_decimal(uint32_t scale) const {
      const bool negative = (limb[3] >> 63) != 0;
      uint64_t m[4] = {limb[0], limb[1], limb[2], limb[3]};
      if (negative) {
        unsigned __int128 carry = 1;
        for (uint64_t& l : m) {
          carry += static_cast<uint64_t>(~l);
          l = static_cast<uint64_t>(carry);
          carry >>= 64;
        }
      }
      for (uint32_t down = models::Decimal::kMaxScale - scale; down > 0; --down) {
        unsigned __int128 rest = 0;
        for (int i = 3; i >= 0; --i) {
          rest = (rest << 64) | m[i];
          m[i] = static_cast<uint64_t>(rest / 10);
          rest %= 10;
        }
      }
      const unsigned __int128 low = (static_cast<unsigned __int128>(m[1]) << 64) | m[0];
      if (m[2] != 0 || m[3] != 0 || low > models::Decimal::kMaxCoefficient)
        throw models::DecimalError("Decimal overflow");
      return models::Decimal(low, scale, negative);
    }
  };

  __int128 sum_ = 0;
  uint32_t scale_ = 0;
  bool overflow_ = false;
  bool lenient_ = false;
  Wide rest_;
  uint32_t rest_scale_ = 0;  // the finest scale of the terms in rest_
};

}  // namespace vk::database::repository
