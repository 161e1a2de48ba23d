#include "program/render/colour_value.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "arith/double_double.h"
#include "arith/extended.h"

namespace zin {

namespace {
std::atomic<std::uint64_t> slow_paths{0};
}

// With the ratio v = i / n rounded to 64 bits, 255 * v and 255 - 255 * v rounded again: when
// 255 (n - i) / n is not an integer it lies at least 1 / |n| >= 2^-15 from one, and the three
// roundings move it by less than 2^-38 (|255 i / n| < 2^24), so the truncation is that of
// the exact rational. When it is an integer the x87 lands exactly on it (checked for every
// such n and i by the tests), so the truncation is again exact.
std::int16_t count_colour_trunc(std::uint32_t i, std::int16_t n) {
  const std::int64_t q = (std::int64_t{255} * (n - std::int64_t{i})) / n;  // toward zero
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(q));
}

// 255 - 255 * theta / 6.28 lies in about [127.4, 382.6]. A double atan2 within 2^16 units of
// the true angle puts the double value within 2^-30 of the true one, and the x87's roundings
// (of the angle to 64 bits, then the quotient, product and difference) within 2^-52; so a
// double value more than 2^-20 from an integer truncates as the x87's does. Only angles
// within some 10^-7 of a colour boundary go the slow way, one in some 2^19 pixels: there
// the angle is taken in double-double (to about 2^-104), rounded to the
// x87's 64 bits and carried through the same roundings as the x87 does. The angle is never
// exactly on a boundary (tan of a non-zero rational multiple of 6.28 / 255 is irrational),
// and the double-double angle decides every case farther from one than 2^-100.
std::int16_t argument_colour_trunc(double re, double im) {
  if (std::isnan(re) || std::isnan(im)) return 0;  // the angle is NaN: truncates to 0
  // arg 0 (z = 0, or the positive real axis with either zero) gives exactly 255.
  if (im == 0 && !(re < 0)) return 255;
  const double theta = std::atan2(im, re);
  const double y = 255.0 - theta / 6.28 * 255.0;
  if (std::fabs(y - std::nearbyint(y)) > 0x1p-20) return static_cast<std::int16_t>(y);

  // Exact zero angles gave 255 above; a double angle of 0 or an infinite part leaves the
  // angle exact or below 2^-1000, where the x87's value rounds to 255 as well.
  if (theta == 0 || !std::isfinite(re) || !std::isfinite(im)) return static_cast<std::int16_t>(y);
  slow_paths.fetch_add(1, std::memory_order_relaxed);
  const dd::Value angle = dd::atan2(im, re);
  const Extended angle64 = Extended(angle.hi) + Extended(angle.lo);
  const Extended v = angle64 / Extended(6.28);
  return (Extended(255.0) - v * Extended(255.0)).truncate_to_int16();
}

// For i <= n, 255 (n - i) / n >= 0 truncates to its floor q, kept as q n + r = 255 (n - i)
// with 0 <= r < n while i steps on; at i = n + 1 it is negative and wraps to 1, as every
// 0 does.
std::vector<std::uint8_t> count_colour_table(std::int16_t n) {
  std::vector<std::uint8_t> table(static_cast<std::size_t>(std::max<int>(n, 0)) + 2, 1);
  if (n <= 0) return table;  // a bound of 0 gives every escape colour 1
  int q = 255, r = 0;
  for (int i = 0; i <= n; ++i) {
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::max(q, 1));
    for (r -= 255; r < 0; r += n) --q;
  }
  return table;
}

std::uint64_t argument_slow_paths() { return slow_paths.load(std::memory_order_relaxed); }

int wrap_colour(std::int16_t colour) {
  int c = colour;
  if (c > 255) c &= 255;
  if (c <= 0) c = 1;
  return c;
}

}  // namespace zin

int palette_index(const ColourValue& value) {
  switch (value.kind) {
    case ColourValue::Kind::kZero:
      return 255;
    case ColourValue::Kind::kRatio:
      // A bound of 0 gives an escape past it the ratio 1, colour 1: no division by zero.
      if (value.max_iterations == 0) return 1;
      return zin::wrap_colour(zin::count_colour_trunc(value.iterations, value.max_iterations));
    case ColourValue::Kind::kArgument:
      return zin::wrap_colour(zin::argument_colour_trunc(value.z.re, value.z.im));
  }
  return 1;
}
