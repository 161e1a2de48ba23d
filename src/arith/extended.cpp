#include "arith/extended.h"

#include <bit>
#include <cmath>
#include <limits>

#include "arith/exact_double.h"

namespace zin {

namespace {
using u128 = unsigned __int128;

int top_bit(u128 v) {
  const auto high = static_cast<std::uint64_t>(v >> 64);
  if (high != 0) return 127 - std::countl_zero(high);
  return 63 - std::countl_zero(static_cast<std::uint64_t>(v));
}
}  // namespace

Extended::Extended(double value) {
  if (std::isnan(value)) {
    kind_ = Kind::kNan;
    return;
  }
  negative_ = std::signbit(value);
  if (value == 0) return;
  if (std::isinf(value)) {
    kind_ = Kind::kInfinite;
    return;
  }
  kind_ = Kind::kFinite;
  // The compiler's builtin: emscripten's libc++ has no std::bit_cast.
  const auto bits = __builtin_bit_cast(std::uint64_t, value);
  const int field = static_cast<int>(bits >> 52 & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = field - 1023;
  if (field == 0) {
    exponent = -1022;  // subnormal: no hidden bit
  } else {
    mantissa |= std::uint64_t{1} << 52;
  }
  const int shift = std::countl_zero(mantissa);
  significand_ = mantissa << shift;
  exponent_ = exponent + 11 - shift;
}

Extended Extended::rounded(bool negative, std::int32_t scale, u128 magnitude) {
  Extended e;
  e.negative_ = negative;
  if (magnitude == 0) return e;
  e.kind_ = Kind::kFinite;
  const int top = top_bit(magnitude);
  e.exponent_ = scale + top;
  if (top <= 63) {
    e.significand_ = static_cast<std::uint64_t>(magnitude) << (63 - top);
    return e;
  }
  const int shift = top - 63;
  std::uint64_t kept = static_cast<std::uint64_t>(magnitude >> shift);
  const u128 rest = magnitude & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) {
    if (++kept == 0) {  // carried out of 64 bits: the next binade
      kept = std::uint64_t{1} << 63;
      ++e.exponent_;
    }
  }
  e.significand_ = kept;
  return e;
}

Extended operator*(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  const bool negative = a.negative_ != b.negative_;
  Extended e;
  e.negative_ = negative;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) {
    e.kind_ = Kind::kNan;
  } else if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kInfinite) {
    e.kind_ = (a.kind_ == Kind::kZero || b.kind_ == Kind::kZero) ? Kind::kNan : Kind::kInfinite;
  } else if (a.kind_ == Kind::kFinite && b.kind_ == Kind::kFinite) {
    return Extended::rounded(negative, a.exponent_ + b.exponent_ - 126,
                             u128{a.significand_} * b.significand_);
  }
  return e;  // a zero factor: a zero with the product's sign
}

Extended operator/(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  const bool negative = a.negative_ != b.negative_;
  Extended e;
  e.negative_ = negative;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan ||
      (a.kind_ == Kind::kInfinite && b.kind_ == Kind::kInfinite) ||
      (a.kind_ == Kind::kZero && b.kind_ == Kind::kZero)) {
    e.kind_ = Kind::kNan;
  } else if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kZero) {
    e.kind_ = Kind::kInfinite;
  } else if (a.kind_ == Kind::kFinite && b.kind_ == Kind::kFinite) {
    // 66 quotient bits and a sticky bit: a * 2^64 / b, then two more bits of the remainder.
    const u128 numerator = u128{a.significand_} << 64;
    const u128 q = numerator / b.significand_;
    const u128 r = numerator % b.significand_;
    const u128 q2 = (r << 2) / b.significand_;
    const u128 r2 = (r << 2) % b.significand_;
    const u128 magnitude = (((q << 2) | q2) << 1) | (r2 != 0 ? 1 : 0);
    return Extended::rounded(negative, a.exponent_ - b.exponent_ - 67, magnitude);
  }
  return e;  // zero over a finite or infinite divisor, or finite over infinite: zero
}

Extended operator+(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) {
    Extended e;
    e.kind_ = Kind::kNan;
    return e;
  }
  if (a.kind_ == Kind::kInfinite || b.kind_ == Kind::kInfinite) {
    if (a.kind_ == Kind::kInfinite && b.kind_ == Kind::kInfinite && a.negative_ != b.negative_) {
      Extended e;
      e.kind_ = Kind::kNan;
      return e;
    }
    return a.kind_ == Kind::kInfinite ? a : b;
  }
  if (a.kind_ == Kind::kZero && b.kind_ == Kind::kZero) {
    Extended e;
    e.negative_ = a.negative_ && b.negative_;  // -0 only for -0 + -0, to nearest
    return e;
  }
  if (a.kind_ == Kind::kZero) return b;
  if (b.kind_ == Kind::kZero) return a;

  // The larger magnitude first, its significand at bits 125..62: room for a carry above and
  // 62 bits below, where the smaller one's bits shifted out past bit 0 leave a sticky bit.
  const bool a_larger =
      a.exponent_ > b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ >= b.significand_);
  const Extended& big = a_larger ? a : b;
  const Extended& small = a_larger ? b : a;
  const u128 big_bits = u128{big.significand_} << 62;
  const std::int64_t distance = std::int64_t{big.exponent_} - small.exponent_;
  u128 small_bits = u128{small.significand_} << 62;
  if (distance >= 126) {
    small_bits = 1;
  } else if (distance > 0) {
    const u128 lost = small_bits & ((u128{1} << distance) - 1);
    small_bits = (small_bits >> distance) | (lost != 0 ? 1 : 0);
  }
  const std::int32_t scale = big.exponent_ - 125;
  if (big.negative_ == small.negative_) {
    return Extended::rounded(big.negative_, scale, big_bits + small_bits);
  }
  // An exact cancellation gives +0, to nearest.
  return Extended::rounded(big_bits == small_bits ? false : big.negative_, scale,
                           big_bits - small_bits);
}

bool operator<(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return false;
  if (a == b) return false;
  // Signed order of the magnitudes: (kind, exponent, significand) orders them.
  auto magnitude_less = [](const Extended& x, const Extended& y) {
    auto rank = [](Kind k) { return k == Kind::kZero ? 0 : k == Kind::kFinite ? 1 : 2; };
    if (rank(x.kind_) != rank(y.kind_)) return rank(x.kind_) < rank(y.kind_);
    if (x.kind_ != Kind::kFinite) return false;
    if (x.exponent_ != y.exponent_) return x.exponent_ < y.exponent_;
    return x.significand_ < y.significand_;
  };
  const bool a_neg = a.negative_ && a.kind_ != Kind::kZero;
  const bool b_neg = b.negative_ && b.kind_ != Kind::kZero;
  if (a_neg != b_neg) return a_neg;
  return a_neg ? magnitude_less(b, a) : magnitude_less(a, b);
}

bool operator==(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  if (a.kind_ == Kind::kNan || b.kind_ == Kind::kNan) return false;
  if (a.kind_ == Kind::kZero && b.kind_ == Kind::kZero) return true;
  return a.kind_ == b.kind_ && a.negative_ == b.negative_ &&
         (a.kind_ != Kind::kFinite ||
          (a.exponent_ == b.exponent_ && a.significand_ == b.significand_));
}

double Extended::to_binary(int precision, int min_exponent, int max_exponent) const {
  switch (kind_) {
    case Kind::kNan:
      return std::numeric_limits<double>::quiet_NaN();
    case Kind::kInfinite:
      return negative_ ? -HUGE_VAL : HUGE_VAL;
    case Kind::kZero:
      return negative_ ? -0.0 : 0.0;
    case Kind::kFinite:
      break;
  }
  // Keep `precision` bits, fewer below the smallest normal exponent (subnormals).
  std::int64_t drop = 64 - precision;
  if (exponent_ < min_exponent) drop += min_exponent - exponent_;
  // At drop 64 the whole significand lies below the kept unit and can still round up to it;
  // past that it is below half the unit.
  std::uint64_t kept = 0;
  if (drop <= 64) {
    const u128 wide = u128{significand_} << 63;
    const int shift = static_cast<int>(drop) + 63;
    kept = static_cast<std::uint64_t>(wide >> shift);
    const u128 rest = wide & ((u128{1} << shift) - 1);
    const u128 half = u128{1} << (shift - 1);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  // kept * 2^(exponent - 63 + drop); ldexp is exact here, and overflows to infinity.
  const int scale = static_cast<int>(exponent_ - 63 + drop);
  double magnitude = 0;
  if (kept != 0) {
    if (exponent_ > max_exponent + 1) {
      magnitude = HUGE_VAL;
    } else {
      magnitude = std::ldexp(static_cast<double>(kept), scale);
      if (precision < 53 && std::ldexp(1.0, max_exponent + 1) <= magnitude) magnitude = HUGE_VAL;
    }
  }
  return negative_ ? -magnitude : magnitude;
}

double Extended::to_double() const { return to_binary(53, -1022, 1023); }

float Extended::to_float() const {
  // Rounded once, to float's grid; the conversion of the result to float is exact.
  return static_cast<float>(to_binary(24, -126, 127));
}

std::int16_t Extended::truncate_to_int16() const {
  if (kind_ != Kind::kFinite || exponent_ < 0) return 0;
  if (exponent_ >= 63 + 16) return 0;  // every bit below 2^16 is zero
  const std::uint64_t integer =
      exponent_ <= 63 ? significand_ >> (63 - exponent_) : significand_ << (exponent_ - 63);
  const auto low = static_cast<std::uint16_t>(integer);
  return static_cast<std::int16_t>(negative_ ? static_cast<std::uint16_t>(-low) : low);
}

Extended Extended::next_up() const {
  Extended e = *this;
  if (negative_) {
    if (significand_ == std::uint64_t{1} << 63) {
      e.significand_ = ~std::uint64_t{0};
      --e.exponent_;
    } else {
      --e.significand_;
    }
  } else if (++e.significand_ == 0) {
    e.significand_ = std::uint64_t{1} << 63;
    ++e.exponent_;
  }
  return e;
}

Extended Extended::next_down() const { return -(-*this).next_up(); }

// Why the double path is the x87's value. For |count| <= 2^29 (29 significant bits) times a
// float (24) the product p is exact in double. two_sum gives s + e = start + p exactly, with
// |e| at most half a double unit of s; the 64-bit rounding of s + e is then s plus e rounded
// onto the 64-bit grid of the binade that s + e lies in (grid_binade picks the lower binade
// when s is a power of two and e points down), which is r. h + e2 = s + r exactly, h its
// double. Rounding h to float gives the float of s + r unless h is exactly halfway between two
// floats while e2 is not zero (a double rounding): that case, values outside float's normal
// range, and non-finite ones take the integer arithmetic. Tested against it for random views
// and coordinates, ties and special values.
float float_of_extended_sum(float start, std::int32_t count, float step) {
  const auto extended_sum = [&] {
    return (Extended(start) + Extended(static_cast<double>(count)) * Extended(step)).to_float();
  };
  if (count > (1 << 29) || count < -(1 << 29)) return extended_sum();
  const double product = static_cast<double>(count) * step;  // exact: at most 29 + 24 bits
  double s, e;
  exact::two_sum(start, product, s, e);
  // The 64-bit sum is s + r; h + e2 is that value with h its double.
  const double r = exact::round_to_grid(e, exact::grid_binade(s, e));
  double h, e2;
  exact::two_sum(s, r, h, e2);
  const double magnitude = std::fabs(h);
  // A float tie needs e2 to break it: the 29 bits of h below float's 24 are 1 then zeros.
  const bool tie = (exact::bits_of(h) & 0x1FFFFFFF) == 0x10000000;
  if (magnitude >= 0x1p-126 && magnitude < 0x1p127 && !(tie && e2 != 0)) {
    return static_cast<float>(h);
  }
  return extended_sum();
}

}  // namespace zin
