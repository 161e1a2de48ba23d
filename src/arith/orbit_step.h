#pragma once
// One step z <- z*z + c and the escape test, exactly as the x87 forms them: each product
// rounded to 64 bits, the difference or sum of two such values rounded to 64 bits and then
// stored as double (two roundings), each part plus c's part likewise. A fast path in double
// with exact products does it where it can vouch for the result; Extended does the rest.
#include <cmath>
#include <cstdint>

#include "arith/exact_double.h"
#include "arith/extended.h"

namespace zin {

// The reference step, in integers: (re*re - im*im, im*re + re*im) + c.
inline void step_exactly(double re, double im, double c_re, double c_im, double& out_re,
                         double& out_im) {
  const Extended a(re), b(im);
  const double x = (a * a - b * b).to_double();
  const double y = (b * a + a * b).to_double();
  out_re = (Extended(x) + Extended(c_re)).to_double();
  out_im = (Extended(y) + Extended(c_im)).to_double();
}

namespace exact {

// 0 or a magnitude where every intermediate of a step stays a normal double: products
// within 2^+-800, their 64-bit units and rounders far above the subnormals.
inline bool in_fast_range(double x) {
  const double m = std::fabs(x);
  return (m > 0x1p-400 && m < 0x1p400) || x == 0;
}

// The 64-bit value nearest to the exact a * b, as h + r.
inline void product64(double a, double b, double& h, double& r) {
  double l;
  two_product(a, b, h, l);
  r = round_to_grid(l, grid_binade(h, l));
}

// The step in double; false when it cannot vouch for the result.
inline bool step_fast(double re, double im, double c_re, double c_im, double& out_re,
                      double& out_im) {
  if (!(in_fast_range(re) && in_fast_range(im) && in_fast_range(c_re) && in_fast_range(c_im)))
    return false;
  double ph, pr, qh, qr, mh, mr;
  product64(re, re, ph, pr);           // P = ph + pr = re*re on the 64-bit grid
  product64(im, im, qh, qr);           // Q
  product64(re, im, mh, mr);           // M; im*re + re*im is 2M, exact
  const double y = 2 * store(mh, mr);  // in the normal range, storing 2M is doubling M's store

  // P - Q = s2 + l2 + w exactly up to w's own rounding: ph - qh and pr - qr error-free, then
  // their errors gathered. w is non-zero only without heavy cancellation (then ph - qh was
  // inexact, so |s2| > ph / 2 and w is some 2^-50 of a double unit of s2, 2^-39 of a grid
  // unit), or when qr is tiny against pr; its rounding error is then bounded and checked.
  double s, e, t, te, l, le, s2, l2;
  two_sum(ph, -qh, s, e);
  two_sum(pr, -qr, t, te);
  two_sum(e, t, l, le);
  two_sum(s, l, s2, l2);
  const double w = le + te;
  const double rest = l2 + w;
  const double binade = grid_binade(s2, rest);
  const double r = round_to_grid(rest, binade);
  if (w != 0) {
    // |rest - exact rest| <= 2^-53 (|w| + |rest|): r is right unless that could reach past
    // the half unit from r (a possible tie or a change of side).
    const double error = (std::fabs(w) + std::fabs(rest)) * 0x1p-52;
    if (!(std::fabs(rest - r) + error < binade * 0x1p-64)) return false;
  }
  const double x = store(s2, r);

  // Each part plus c's: a + b = s + e exactly, s rounded to nearest, so s is on the 64-bit
  // grid of the sum and the sum's 64-bit value is s plus e rounded onto that grid.
  two_sum(x, c_re, s, e);
  out_re = store(s, round_to_grid(e, grid_binade(s, e)));
  two_sum(y, c_im, s, e);
  out_im = store(s, round_to_grid(e, grid_binade(s, e)));
  return true;
}

}  // namespace exact

inline void step(double re, double im, double c_re, double c_im, double& out_re, double& out_im) {
  if (!exact::step_fast(re, im, c_re, c_im, out_re, out_im))
    step_exactly(re, im, c_re, c_im, out_re, out_im);
}

// The escape test of the x87: not (sqrt(re*re + im*im) < bailout), the square root and the
// sum each rounded to 64 bits. sqrt rounded is monotone, so the test is m < T for the
// least 64-bit m whose rounded root reaches the bailout B: no square root at all.
//
// Why T is B^2 or the value just below it (B >= 1; B^2 has at most 30 bits, so is exact):
// the rounded root of m is at least B exactly when sqrt(m) is at least the midpoint
// B - d between B and the 64-bit value below it, d half that gap (a tie goes to B, whose
// last significand bit is 0). So T is the least 64-bit value at or above (B - d)^2 =
// B^2 - (2Bd - d^2): B^2 itself unless the gap g below B^2 is at most 2Bd - d^2, that is
// (d^2 being far below g) unless g < 2Bd. With B in [2^k, 2^(k+1)):
//  - B = 2^k: d = 2^(k-65), 2Bd = 2^(2k-64) = g. Not below: T = B^2 (so the largest value
//    below 16 has a root that rounds below 4, and does not escape at bailout 4).
//  - B^2 in [2^2k, 2^(2k+1)): g = 2^(2k-63), d = 2^(k-64), 2Bd = B 2^(k-63) > g: T is the
//    value below B^2.
//  - B^2 in [2^(2k+1), 2^(2k+2)): g = 2^(2k-62) and 2Bd < 2^(2k-62): T = B^2.
// B <= 0 escapes every orbit: T = 0, and a NaN fails m < T too. Checked against the x87
// for every bailout by the tests.
struct EscapeTest {
  Extended threshold;  // T, +0 when every orbit escapes
  double below = 0;    // m computed in double under this is surely below T
  double above = 0;    // over this surely not
};

inline EscapeTest escape_test(std::int16_t bailout) {
  EscapeTest test;
  if (bailout <= 0) return test;  // T = 0: m < 0 never holds
  const double b = bailout;
  const Extended square(b * b);
  test.threshold = square;
  const int k = std::ilogb(b);
  const bool power_of_two = b == std::ldexp(1.0, k);
  if (!power_of_two && std::ilogb(b * b) == 2 * k) test.threshold = square.next_down();
  // re*re + im*im in double is within 2^-51 of the exact sum, which is within 2^-63 of its
  // 64-bit value; T is within 2^-60 of b^2.
  test.below = b * b * (1 - 0x1p-40);
  test.above = b * b * (1 + 0x1p-40);
  return test;
}

inline bool escaped_exactly(const EscapeTest& test, double re, double im) {
  const Extended a(re), b(im);
  return !(a * a + b * b < test.threshold);
}

inline bool escaped(const EscapeTest& test, double re, double im) {
  const double m = re * re + im * im;
  if (m < test.below) return false;
  if (!(m <= test.above)) return true;  // also NaN
  return escaped_exactly(test, re, im);
}

}  // namespace zin
