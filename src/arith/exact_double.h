#pragma once
// The x87's roundings from IEEE double arithmetic: error-free products and sums, the
// rounding of an exact value h + l onto the 64-bit significand grid, and the store of that
// value to double (the second rounding, done by one double addition, exactly as FST rounds).
//
// Valid where every value involved is a normal double away from the ends of the range (the
// callers keep to 2^-400 < |x| < 2^400 or x = 0, and take the integer path of Extended
// elsewhere). Written for the compiler to keep as written: the files that use it build with
// -ffp-contract=off and never with -ffast-math, and FLT_EVAL_METHOD 0 is checked below.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

static_assert(FLT_EVAL_METHOD == 0, "double expressions must be evaluated in double");

namespace zin::exact {

inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
inline double double_of(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// s + e = a + b exactly (Knuth), for any order of magnitudes.
inline void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// h + l = a * b exactly. With a fused multiply-add the error is one instruction; targets
// without one (WebAssembly, SIMD sets without FMA) split the factors (Veltkamp, Dekker).
inline void two_product(double a, double b, double& h, double& l) {
  h = a * b;
#ifdef ZIN_EXACT_PRODUCT_SPLIT
  constexpr double kSplitter = 134217729.0;  // 2^27 + 1
  const double ta = kSplitter * a, tb = kSplitter * b;
  const double ah = ta - (ta - a), bh = tb - (tb - b);
  const double al = a - ah, bl = b - bh;
  l = ((ah * bh - h) + ah * bl + al * bh) + al * bl;
#else
  l = std::fma(a, b, -h);
#endif
}

// The binade (as its power of two 2^e) of the exact value h + l, where h is a double of
// that binade or, when the value lies just below a power of two, that power of two (l then
// points toward zero and the binade is the one below). Its 64-bit unit is 2^(e-63).
inline double grid_binade(double h, double l) {
  std::uint64_t magnitude = bits_of(h) & 0x7FFFFFFFFFFFFFFF;
  // For a power of two the pattern less one has the exponent one lower; otherwise the
  // exponent field stays as it is.
  if (l != 0 && std::signbit(l) != std::signbit(h)) --magnitude;
  return double_of(magnitude & 0x7FF0000000000000);
}

// l rounded to nearest-even onto the 64-bit grid of `binade`, by adding and taking away
// 1.5 * 2^52 units. |l| is at most a few double units of h, far below 2^51 grid units, so
// l + rounder stays in the binade whose double unit is the grid unit; rounder / unit =
// 1.5 * 2^52 is even, so a tie goes to the even multiple, as on the x87 (h contributes only
// multiples of 2^11 units to the 64-bit significand, so its parity is l's).
inline double round_to_grid(double l, double binade) {
  const double rounder = binade * 0x1.8p-11;
  return (l + rounder) - rounder;
}

// The double an exact 64-bit value h + r is stored as: the double addition rounds it to
// nearest-even, which is the store's rounding; a zero r keeps h's sign of zero.
inline double store(double h, double r) { return r == 0 ? h : h + r; }

}  // namespace zin::exact
