/*
 * Does base-ten arithmetic on a sign, an unsigned coefficient and a scale, the value being
 * coefficient / 10^scale. Operands are brought to a common scale, combined as integers and passed
 * to the checking constructor. Where a result may need more room, it is formed in 256 bits and
 * fitted() gives up decimals; other operations throw DecimalError instead. Rounding is half to
 * even, and zero carries no minus sign. Text input goes through from_digits(), which reports
 * failure as nullopt.
 */
#include "models/decimal.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vk::models {
namespace {

using u128 = Decimal::u128;

// Powers 10^0 to 10^38, computed at compile time; 10^38 is the largest that fits 128 bits. Code
// that indexes the table must keep the exponent below 39.
constexpr std::array<u128, 39> make_pow10() {
  std::array<u128, 39> p{};
  p[0] = 1;
  for (size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}
constexpr auto kPow10 = make_pow10();

[[noreturn]] void overflow() { throw DecimalError("Decimal overflow"); }

// Declared ahead because fitted() uses it before its definition.
u128 div_pow10_round(u128 value, uint32_t drop);

// A 256-bit unsigned integer, just wide enough for products and alignments
// of two 96-bit coefficients.
struct U256 {
  uint64_t w[4] = {0, 0, 0, 0};  // little-endian limbs

  static U256 from(u128 v) {
    U256 r;
    r.w[0] = static_cast<uint64_t>(v);
    r.w[1] = static_cast<uint64_t>(v >> 64);
    return r;
  }
  bool fits_u128() const { return w[2] == 0 && w[3] == 0; }
  u128 low() const { return (u128(w[1]) << 64) | w[0]; }
  bool is_zero() const { return !(w[0] | w[1] | w[2] | w[3]); }
  // Limb times m plus carry is below 2^128, so no step loses bits. A carry out of the top limb
  // would be dropped; the callers here stay far below 256 bits.
  void mul_small(uint64_t m) {
    u128 carry = 0;
    for (auto& limb : w) {
      u128 t = u128(limb) * m + carry;
      limb = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
  }
  // Divides in place; returns the remainder.
  uint64_t div_small(uint64_t d) {
    // Long division from the top limb down. The remainder is below d, so each partial quotient
    // fits one limb.
    u128 rem = 0;
    for (int i = 3; i >= 0; --i) {
      u128 cur = (rem << 64) | w[i];
      w[i] = static_cast<uint64_t>(cur / d);
      rem = cur % d;
    }
    return static_cast<uint64_t>(rem);
  }
  // Schoolbook multiplication on 64-bit halves. `mid` adds three values below 2^64, which leaves
  // room in 128 bits, and its upper half is carried into `hi`.
  static U256 mul(u128 a, u128 b) {
    uint64_t a0 = uint64_t(a), a1 = uint64_t(a >> 64), b0 = uint64_t(b), b1 = uint64_t(b >> 64);
    U256 r;
    u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
    r.w[0] = uint64_t(p00);
    u128 mid = (p00 >> 64) + uint64_t(p01) + uint64_t(p10);
    r.w[1] = uint64_t(mid);
    u128 hi = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + uint64_t(p11);
    r.w[2] = uint64_t(hi);
    r.w[3] = uint64_t((hi >> 64) + (p11 >> 64));
    return r;
  }
  int cmp(const U256& o) const {
    for (int i = 3; i >= 0; --i)
      if (w[i] != o.w[i]) return w[i] < o.w[i] ? -1 : 1;
    return 0;
  }
  void add(const U256& o) {
    u128 carry = 0;
    for (int i = 0; i < 4; ++i) {
      u128 t = u128(w[i]) + o.w[i] + carry;
      w[i] = static_cast<uint64_t>(t);
      carry = t >> 64;
    }
  }
  // Requires *this >= o.
  void sub(const U256& o) {
    uint64_t borrow = 0;
    for (int i = 0; i < 4; ++i) {
      const uint64_t a = w[i], b = o.w[i];
      w[i] = a - b - borrow;
      // When the limbs are equal, an incoming borrow still makes the difference wrap, so it must
      // be passed on.
      borrow = (a < b || (a == b && borrow)) ? 1 : 0;
    }
  }
};

// The value p / 10^scale as a Decimal, giving up as few of the smallest
// decimals as make it fit (rounded half to even); DecimalError when even
// its integer part does not.
Decimal fitted(U256 p, uint32_t scale, bool negative) {
  // Digits are removed from the right one at a time. `last` is the latest one removed and `sticky`
  // tells whether any earlier one was not zero. Removing two digits from 1251 leaves 12 with last
  // 5 and sticky set, so it rounds to 13; 1250 is an exact tie and stays at the even 12.
  const U256 max = U256::from(Decimal::kMaxCoefficient);
  uint64_t last = 0;
  bool sticky = false, dropped = false;
  while (scale > Decimal::kMaxScale || p.cmp(max) > 0) {
    if (scale == 0) overflow();
    // Must come before the next division overwrites `last`.
    if (dropped) sticky = sticky || last != 0;
    last = p.div_small(10);
    dropped = true;
    --scale;
  }
  u128 c = p.low();
  if (dropped && (last > 5 || (last == 5 && (sticky || (c & 1))))) {
    ++c;
    // Rounding up can carry c just past the maximum; one more decimal is then given up, if there
    // is one left.
    if (c > Decimal::kMaxCoefficient) {
      if (scale == 0) overflow();
      c = div_pow10_round(c, 1);
      --scale;
    }
  }
  return Decimal(c, scale, negative);
}

// Rounds `value` / 10^drop half to even.
u128 div_pow10_round(u128 value, uint32_t drop) {
  if (drop == 0) return value;
  // A 128-bit value is below 3.5 * 10^38, less than half of 10^39, so it rounds to 0. The test
  // also keeps the index inside the table.
  if (drop >= kPow10.size()) return 0;
  u128 d = kPow10[drop];
  // The divisor is even for drop >= 1, so `half` is exact. With drop 1, 125 gives q = 12, r = 5
  // and stays 12, while 135 goes from 13 to 14.
  u128 q = value / d, r = value % d, half = d / 2;
  if (r > half || (r == half && (q & 1))) ++q;
  return q;
}

// True for an empty text, so a 5 with nothing after it counts as an exact tie.
bool all_zero(std::string_view s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

// Builds a decimal from digit text: `digits` holds the integer digits
// followed by the fraction digits, of which `frac_len` are fraction.
std::optional<Decimal> from_digits(std::string_view digits, size_t frac_len, bool negative) {
  // Skip leading zeros of the whole digit string that belong to the integer part.
  size_t int_len = digits.size() - frac_len;
  size_t lead = 0;
  while (lead < int_len && digits[lead] == '0') ++lead;
  digits.remove_prefix(lead);
  int_len -= lead;
  // With leading zeros gone, 30 integer digits mean at least 10^29, more than a 96-bit coefficient
  // can hold.
  if (int_len > 29) return std::nullopt;
  // Starts with as many fraction digits as allowed and retries with one fewer until the
  // coefficient fits. Each attempt starts again from the original digits, so a result is rounded
  // once and not in stages.
  uint32_t scale = static_cast<uint32_t>(std::min<size_t>(frac_len, Decimal::kMaxScale));
  for (;;) {
    size_t keep = int_len + scale;
    u128 c = 0;
    bool ok = true;
    for (size_t i = 0; i < keep; ++i) {
      c = c * 10 + u128(digits[i] - '0');
      // Tested after each digit, which also stops c long before 128 bits could overflow.
      if (c > Decimal::kMaxCoefficient) {
        ok = false;
        break;
      }
    }
    if (ok && keep < digits.size()) {
      int next = digits[keep] - '0';
      bool rest_zero = all_zero(digits.substr(keep + 1));
      if (next > 5 || (next == 5 && (!rest_zero || (c & 1)))) {
        ++c;
        // If rounding up passes the maximum, this scale fails as well and the next shorter one is
        // tried.
        if (c > Decimal::kMaxCoefficient) ok = false;
      }
    }
    if (ok) return Decimal(c, scale, negative);
    if (scale == 0) return std::nullopt;
    --scale;
  }
}

}  // namespace

// The one place where range is checked and the sign of zero is removed.
Decimal::Decimal(u128 coefficient, uint32_t scale, bool negative)
    : coeff_(coefficient), scale_(scale), negative_(negative && coefficient != 0) {
  if (coefficient > kMaxCoefficient || scale > kMaxScale) overflow();
}

Decimal Decimal::from_int(int64_t v) {
  bool neg = v < 0;
  // The smallest int64_t has no positive counterpart, so 1 is added before negating and again
  // afterwards as unsigned: -5 gives 4 + 1 = 5.
  u128 mag = neg ? u128(-(v + 1)) + 1 : u128(v);
  return Decimal(mag, 0, neg);
}

std::optional<Decimal> Decimal::parse(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::string digits;
  digits.reserve(s.size());
  size_t frac_len = 0;
  bool seen_point = false, any_digit = false;
  for (char ch : s) {
    if (ch >= '0' && ch <= '9') {
      digits.push_back(ch);
      any_digit = true;
      if (seen_point) ++frac_len;
    } else if (ch == '.' && !seen_point) {
      seen_point = true;
    } else {
      return std::nullopt;
    }
  }
  // Refuses a lone point or sign, while ".5" and "5." are accepted. Trailing zeros count towards
  // the scale, so "1.50" has scale 2.
  if (!any_digit) return std::nullopt;
  return from_digits(digits, frac_len, neg);
}

std::optional<Decimal> Decimal::parse_scientific(std::string_view s) {
  size_t e = s.find_first_of("eE");
  if (e == std::string_view::npos) return parse(s);
  auto mant = parse(s.substr(0, e));
  if (!mant) return std::nullopt;
  std::string_view ex = s.substr(e + 1);
  bool eneg = false;
  if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
    eneg = ex[0] == '-';
    ex.remove_prefix(1);
  }
  // Six digits keep the exponent below 10^6, so the scale sums below cannot overflow. A bare "1e"
  // is refused.
  if (ex.empty() || ex.size() > 6) return std::nullopt;
  long exp = 0;
  for (char ch : ex) {
    if (ch < '0' || ch > '9') return std::nullopt;
    exp = exp * 10 + (ch - '0');
  }
  u128 c = mant->coefficient();
  long scale = static_cast<long>(mant->scale());
  // The exponent moves the scale first and touches the coefficient only when it has to. "1.5e-2"
  // turns 15 at scale 1 into 15 at scale 3, or 0.015; "1.5e3" uses up the scale and multiplies 15
  // by 10^2, giving 1500.
  if (eneg) {
    scale += exp;
    if (scale > static_cast<long>(kMaxScale)) {
      c = div_pow10_round(c, static_cast<uint32_t>(scale - kMaxScale));
      scale = kMaxScale;
    }
  } else if (exp <= scale) {
    scale -= exp;
  } else {
    long up = exp - scale;
    scale = 0;
    // Zero skips the range test, so "0e999" is 0 and not a failure.
    if (c != 0) {
      // The bound on `up` comes first because it also protects the table index.
      if (up > 28 || c > kMaxCoefficient / kPow10[up]) return std::nullopt;
      c *= kPow10[up];
    }
  }
  return Decimal(c, static_cast<uint32_t>(scale), mant->is_negative());
}

std::optional<Decimal> Decimal::from_double(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  char buf[512];
  // Without a precision, to_chars writes the shortest digits that read back as the same double, so
  // 0.1 becomes "0.1" and not its long binary expansion. Fixed format avoids an exponent, which
  // parse() would refuse.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return std::nullopt;
  return parse(std::string_view(buf, res.ptr - buf));
}

std::string Decimal::to_string() const {
  // Digits are collected lowest first, then padded with zeros until one stands before the point:
  // coefficient 5 at scale 3 becomes "0.005". A 128-bit number has at most 39 digits.
  char digits[40];
  int n = 0;
  u128 c = coeff_;
  do {
    digits[n++] = char('0' + int(c % 10));
    c /= 10;
  } while (c != 0);
  while (n < int(scale_) + 1) digits[n++] = '0';
  std::string out;
  out.reserve(n + 2);
  if (is_negative()) out.push_back('-');
  for (int i = n - 1; i >= 0; --i) {
    out.push_back(digits[i]);
    if (i == int(scale_) && scale_ > 0) out.push_back('.');
  }
  return out;
}

double Decimal::to_double() const { return std::strtod(to_string().c_str(), nullptr); }

Decimal Decimal::operator-() const {
  Decimal r = *this;
  // Sets the member directly, past the constructor, so the rule for zero is repeated here.
  r.negative_ = !negative_ && coeff_ != 0;
  return r;
}

Decimal Decimal::abs() const {
  Decimal r = *this;
  r.negative_ = false;
  return r;
}

Decimal Decimal::operator+(const Decimal& o) const {
  uint32_t s = std::max(scale_, o.scale_);
  auto align = [s](const Decimal& d) {
    uint32_t up = s - d.scale_;
    // Throws when alignment does not fit, where add_fitted() would give up decimals. Otherwise 1.5
    // + 0.25 becomes 150 + 25 at scale 2, or 1.75.
    if (up && d.coeff_ > kMaxCoefficient / kPow10[up]) overflow();
    return d.coeff_ * kPow10[up];
  };
  u128 a = align(*this), b = align(o);
  bool an = is_negative(), bn = o.is_negative();
  if (an == bn) {
    u128 sum = a + b;
    if (sum > kMaxCoefficient) overflow();
    return Decimal(sum, s, an);
  }
  // Coefficients are unsigned, so the smaller is taken from the larger and the result has the
  // larger one's sign.
  if (a >= b) return Decimal(a - b, s, an);
  return Decimal(b - a, s, bn);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator*(const Decimal& o) const {
  // Fraction digits are dropped (rounding half to even at the end) until it
  // fits.
  return fitted(U256::mul(coeff_, o.coeff_), scale_ + o.scale_, is_negative() != o.is_negative());
}

Decimal Decimal::add_fitted(const Decimal& o) const {
  const uint32_t s = std::max(scale_, o.scale_);
  const bool an = is_negative(), bn = o.is_negative();
  auto fits_at = [s](const Decimal& d) {
    const uint32_t up = s - d.scale_;
    return up == 0 || d.coeff_ <= kMaxCoefficient / kPow10[up];
  };
  // The common case, exact in 128 bits. If alignment or the sum passes the maximum, control falls
  // through to the wide path.
  if (fits_at(*this) && fits_at(o)) {
    const u128 a = coeff_ * kPow10[s - scale_], b = o.coeff_ * kPow10[s - o.scale_];
    if (an != bn) return a >= b ? Decimal(a - b, s, an) : Decimal(b - a, s, bn);
    if (a + b <= kMaxCoefficient) return Decimal(a + b, s, an);
  }
  // Exactly in 256 bits (two coefficients below 2^96 raised by at most
  // 10^28 each), then as many decimals given up as the integer part needs.
  auto aligned = [s](const Decimal& d) {
    U256 v = U256::from(d.coeff_);
    for (uint32_t i = d.scale_; i < s; ++i) v.mul_small(10);
    return v;
  };
  U256 a = aligned(*this), b = aligned(o);
  if (an == bn) {
    a.add(b);
    return fitted(a, s, an);
  }
  if (a.cmp(b) >= 0) {
    a.sub(b);
    return fitted(a, s, an);
  }
  b.sub(a);
  return fitted(b, s, bn);
}

Decimal Decimal::operator*(int64_t k) const {
  bool kneg = k < 0;
  u128 mag = kneg ? u128(-(k + 1)) + 1 : u128(k);
  // The zero test guards the division. This product is exact or throws; unlike the Decimal product
  // it does not round.
  if (mag != 0 && coeff_ > kMaxCoefficient / mag) overflow();
  return Decimal(coeff_ * mag, scale_, is_negative() != kneg);
}

Decimal Decimal::operator/(const Decimal& o) const {
  if (o.coeff_ == 0) throw DecimalError("Division by zero");
  bool neg = is_negative() != o.is_negative();
  const u128 d = o.coeff_;
  // Q_n = floor(coeff * 10^n / d), built one digit at a time; the result at
  // scale t uses n = t - scale_ + o.scale_.
  u128 q = coeff_ / d, r = coeff_ % d;
  auto step = [&](u128& qq, u128& rr) {
    rr *= 10;
    u128 digit = rr / d;
    rr %= d;
    qq = qq * 10 + digit;
    return digit;
  };
  // Dividing by o means multiplying by 10^o.scale_, done as extra digits. For 1 / 0.4, 1 / 4 gives
  // q = 0, r = 1; one step gives q = 2, r = 2; the loop below adds a 5 at scale 1, so the result
  // is 2.5.
  for (uint32_t i = 0; i < o.scale_; ++i) {
    step(q, r);
    if (q > kMaxCoefficient) overflow();
  }
  uint32_t t = scale_;
  if (q > kMaxCoefficient) overflow();
  for (;;) {
    if (r == 0) return Decimal(q, t, neg);
    if (t == kMaxScale) break;
    // Works on copies, so if the next digit does not fit, q and r are still there for the
    // rounding.
    u128 nq = q, nr = r;
    step(nq, nr);
    if (nq > kMaxCoefficient) break;
    q = nq;
    r = nr;
    ++t;
  }
  // Not terminating within range: round the next digit half to even.
  u128 nq = 0, nr = r;
  u128 digit = step(nq, nr);
  // A remainder after the digit 5 means more than half, so only a zero remainder is a tie.
  if (digit > 5 || (digit == 5 && (nr != 0 || (q & 1)))) {
    ++q;
    if (q > kMaxCoefficient) {
      if (t == 0) overflow();
      q = div_pow10_round(q, 1);
      --t;
    }
  }
  return Decimal(q, t, neg);
}

// Only shortens: 2.345 to 2 places gives 2.34, while 1.5 to 3 places stays 1.5. Use rescale() to
// pad with zeros.
Decimal Decimal::round_dp(uint32_t dp) const {
  if (scale_ <= dp) return *this;
  return Decimal(div_pow10_round(coeff_, scale_ - dp), dp, negative_);
}

Decimal Decimal::rescale(uint32_t scale) const {
  if (scale > kMaxScale) overflow();
  if (scale <= scale_) return round_dp(scale);
  uint32_t up = scale - scale_;
  if (coeff_ > kMaxCoefficient / kPow10[up]) overflow();
  return Decimal(coeff_ * kPow10[up], scale, negative_);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  bool an = is_negative(), bn = o.is_negative();
  // Comes before the sign and scale tests so that zeros of any scale are equal.
  if (coeff_ == 0 && o.coeff_ == 0) return std::strong_ordering::equal;
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  int c;
  if (scale_ == o.scale_) {
    c = coeff_ < o.coeff_ ? -1 : (coeff_ > o.coeff_ ? 1 : 0);
  } else {
    // Aligned in 256 bits, so comparing cannot throw even where adding the same two values would.
    U256 a = U256::from(coeff_), b = U256::from(o.coeff_);
    uint32_t s = std::max(scale_, o.scale_);
    for (uint32_t i = scale_; i < s; ++i) a.mul_small(10);
    for (uint32_t i = o.scale_; i < s; ++i) b.mul_small(10);
    c = a.cmp(b);
  }
  // Magnitudes were compared; for two negatives the larger magnitude is the smaller value.
  if (an) c = -c;
  return c < 0 ? std::strong_ordering::less
               : (c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace vk::models
