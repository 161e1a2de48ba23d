#pragma once
// arith/: the x87's arithmetic, reproduced exactly on every CPU.
// A value of the x87's 80-bit extended format, computed with integers: a sign, a 64-bit
// significand and an exponent, every operation exact and then rounded once to nearest-even
// at 64 bits, as the FPU rounds at its default precision. Stores round that value again to
// double or float, with the double's or float's own subnormals and overflow, as FST does.
// It is the exact (and slow) path of the arithmetic: the same value on every CPU.
//
// The exponent is not bounded: the x87's range (about 2^+-16383) is far beyond any product,
// sum or quotient of doubles, so the two never differ on the values the program forms.
#include <cstdint>

namespace zin {

class Extended {
 public:
  constexpr Extended() = default;   // +0
  explicit Extended(double value);  // exact
  explicit Extended(std::int32_t value) : Extended(static_cast<double>(value)) {}

  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b) { return a + -b; }
  friend Extended operator*(const Extended& a, const Extended& b);
  friend Extended operator/(const Extended& a, const Extended& b);
  friend Extended operator-(Extended a) {
    a.negative_ = !a.negative_;
    return a;
  }
  // IEEE ordering: anything compared with NaN is false; -0 equals +0.
  friend bool operator<(const Extended& a, const Extended& b);
  friend bool operator==(const Extended& a, const Extended& b);

  double to_double() const;  // rounded to nearest-even, subnormals and overflow as IEEE
  float to_float() const;
  // Truncated toward zero, keeping the low 16 bits of the exact integer; NaN and infinities
  // give 0.
  std::int16_t truncate_to_int16() const;

  bool is_nan() const { return kind_ == Kind::kNan; }
  bool is_finite() const { return kind_ == Kind::kZero || kind_ == Kind::kFinite; }
  bool sign_bit() const { return negative_; }

  // For the tests and the threshold arithmetic: the 64-bit significand (top bit set) and the
  // exponent of its top bit, of a finite non-zero value.
  std::uint64_t significand() const { return significand_; }
  std::int32_t exponent() const { return exponent_; }

  // The neighbours on the 64-bit grid (finite non-zero values only).
  Extended next_up() const;
  Extended next_down() const;

 private:
  enum class Kind : std::uint8_t { kZero, kFinite, kInfinite, kNan };
  // value = magnitude * 2^scale, rounded to 64 bits. Bits below the rounding position may
  // be folded into bit 0 (sticky), as long as at least two bits lie below it.
  static Extended rounded(bool negative, std::int32_t scale, unsigned __int128 magnitude);
  double to_binary(int precision, int min_exponent, int max_exponent) const;

  Kind kind_ = Kind::kZero;
  bool negative_ = false;
  std::int32_t exponent_ = 0;  // value = significand * 2^(exponent - 63)
  std::uint64_t significand_ = 0;
};

// start + count * step formed in extended precision and stored as float: the mapping of a
// pixel to the plane (count is a coordinate, or one a block reaches past 32767). In double
// where that is exact (for |count| <= 2^29 the product has at most 53 bits), in integers for
// the rare sums whose 64-bit value is a float tie and for non-finite or subnormal values.
// Out of line and built without the SLP vectoriser, which can drop a float rounding in
// double code (GCC 12 -O2).
float float_of_extended_sum(float start, std::int32_t count, float step);

}  // namespace zin
