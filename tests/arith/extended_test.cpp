/*
 * Checks zin::Extended, floating-point arithmetic with a 64-bit significand, against values worked
 * out by hand and, where ZIN_X87_REFERENCE is defined, against the processor's long double. The
 * comparison tests run the same operands through both sides and demand equal results, with any two
 * NaNs counted as equal and the signs of zeros told apart. float_of_extended_sum is then held to
 * Extended itself, and dd::atan2 to the long double function within a tolerance. The random
 * generators have fixed seeds, so a failure can be repeated.
 */
#include "arith/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "arith/double_double.h"
#include "arith/x87_reference.h"

namespace {

using zin::Extended;

// The two helpers serve the checks against the x87 itself, built only where it exists.
[[maybe_unused]] bool same_double(double a, double b) {
  // NaNs may differ in sign and payload, so they are matched by kind. Comparing bits for the rest
  // separates -0 from +0, which == would not.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Doubles from every corner: random patterns (subnormals, infinities and NaNs included),
// values near 1 and near powers of two, small integers, signed zeros.
[[maybe_unused]] std::vector<double> sample_doubles(std::mt19937_64& rng, int n) {
  // These fixed values are in the result whatever n is, so the rare cases do not depend on the
  // draw.
  std::vector<double> v = {
      0.0,      -0.0,      1.0, -1.0, 0x1p-1074, -0x1p-1074, 0x1p-1022, 0x1.fffffffffffffp1023,
      INFINITY, -INFINITY, NAN, 6.28, 255.0,     1.1};
  std::uniform_int_distribution<int> kind(0, 4);
  std::uniform_int_distribution<int> exponent(-80, 80);
  for (int i = 0; i < n; ++i) {
    const std::uint64_t bits = rng();
    switch (kind(rng)) {
      case 0:
        v.push_back(std::bit_cast<double>(bits));
        break;
      case 1:  // 1 +- a few units, scaled
        // The offset runs from -32 to 31 units of 2^-52: a remainder of 33 gives 1 + 2^-52 before
        // scaling.
        v.push_back(
            std::ldexp(1.0 + std::ldexp(static_cast<double>(bits % 64) - 32, -52), exponent(rng)));
        break;
      case 2:  // few significant bits: ties and exact cases
        // The integer lies in -2048..2047 and has at most 11 significant bits, so a product of two
        // such values fits in 22 bits and is exact.
        v.push_back(std::ldexp(static_cast<double>(bits % 4096) - 2048, exponent(rng)));
        break;
      case 3:  // all 53 bits, moderate exponent
        // The shift leaves 53 bits, which a double holds exactly, and drops bit 0, so the sign
        // taken from that bit is independent of the magnitude.
        v.push_back(std::ldexp(static_cast<double>(bits >> 11) * 0x1p-53, exponent(rng)) *
                    ((bits & 1) ? -1 : 1));
        break;
      default:  // all ones or a single one at the bottom: the ends of a binade
        v.push_back(
            std::ldexp((bits & 1) ? 0x1.fffffffffffffp0 : 0x1.0000000000001p0, exponent(rng)) *
            ((bits & 2) ? -1 : 1));
        break;
    }
  }
  return v;
}

TEST(ExtendedTest, ConversionsAreExactAndStoresRoundOnce) {
  // The significand is an integer scaled by 2^(exponent - 63), so a third is 0xAAAAAAAAAAAAAAAB
  // times 2^-65.
  const Extended third = Extended(1.0) / Extended(3.0);
  EXPECT_EQ(Extended(0.1).to_double(), 0.1);
  EXPECT_EQ(third.significand(), 0xAAAAAAAAAAAAAAABu);  // ...1010 1011: rounded up
  EXPECT_EQ(third.exponent(), -2);
  // 1 + 2^-24 + 2^-54 is just above a float midpoint: the 64-bit value keeps that.
  const Extended above = Extended(1.0) + Extended(0x1p-24) + Extended(0x1p-54);
  // Storing to double on the way would drop 2^-54 and leave the tie 1 + 2^-24, which goes to 1;
  // the direct store must round up.
  EXPECT_EQ(above.to_float(), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ((Extended(1.0) + Extended(0x1p-24)).to_float(), 1.0f);  // a tie: even
  // Subnormal and overflowing stores.
  EXPECT_EQ((Extended(0x1p-1074) * Extended(0.75)).to_double(), 0x1p-1074);
  EXPECT_EQ((Extended(0x1p-1074) * Extended(0.5)).to_double(), 0.0);  // tie to even 0
  EXPECT_EQ((Extended(0x1.fffffffffffffp1023) * Extended(2.0)).to_double(), INFINITY);
  EXPECT_EQ((Extended(0x1p127) * Extended(2.0)).to_float(), INFINITY);
  EXPECT_EQ((Extended(0x1p-149) * Extended(0.5000001)).to_float(), 0x1p-149f);
  // Two negative zeros keep their sign when added, while opposite numbers that cancel give +0 in
  // round-to-nearest.
  EXPECT_TRUE(std::signbit((Extended(-0.0) + Extended(-0.0)).to_double()));
  EXPECT_FALSE(std::signbit((Extended(-2.0) + Extended(2.0)).to_double()));
  EXPECT_TRUE((Extended(INFINITY) + Extended(-INFINITY)).is_nan());
  EXPECT_TRUE((Extended(0.0) * Extended(INFINITY)).is_nan());
}

// The fraction is cut towards zero, then the low 16 bits are read as signed: 76755.2 gives 76755 -
// 65536 = 11219, and -32769 wraps to 32767. The last row is 2^63 - 2^10, whose low bits 0xFC00
// read as -1024. NaN and infinity give 0.
TEST(ExtendedTest, TruncationKeepsTheLowSixteenBits) {
  struct Case {
    double value;
    std::int16_t expected;
  } cases[] = {{2.9, 2},        {-2.9, -2},
               {65535.5, -1},   {65536.0, 0},
               {-65537, -1},    {76755.2, 11219},
               {1e30, 0},       {0x1p70 + 0x1p62, 0},
               {NAN, 0},        {INFINITY, 0},
               {-0.5, 0},       {32768.0, -32768},
               {-32769, 32767}, {0x1.fffffffffffffp62, -1024}};
  for (const Case& c : cases) {
    EXPECT_EQ(Extended(c.value).truncate_to_int16(), c.expected) << c.value;
  }
}

#ifdef ZIN_X87_REFERENCE

long double to_long_double(const Extended& e) {
  if (e.is_nan()) return std::numeric_limits<long double>::quiet_NaN();
  if (!e.is_finite()) return e.sign_bit() ? -HUGE_VALL : HUGE_VALL;
  if (e == Extended(0.0)) return e.sign_bit() ? -0.0L : 0.0L;
  // Exact, as the x87's long double also has 64 significant bits; an exponent of 0 with
  // significand 2^63 is 1.
  const long double m = std::ldexp(static_cast<long double>(e.significand()), e.exponent() - 63);
  return e.sign_bit() ? -m : m;
}

bool same(const Extended& e, long double x) {
  const long double y = to_long_double(e);
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  // Zeros of either sign are equal under ==, hence the separate test of the sign.
  return x == y && std::signbit(x) == std::signbit(y);
}

TEST(ExtendedTest, EveryOperationMatchesTheX87) {
  std::mt19937_64 rng(11);
  const std::vector<double> v = sample_doubles(rng, 3000);
  std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
  long mismatches = 0;
  for (int n = 0; n < 400000; ++n) {
    const double a = v[pick(rng)], b = v[pick(rng)], c = v[pick(rng)], d = v[pick(rng)];
    const Extended ea(a), eb(b), ec(c), ed(d);
    // Widening a double is exact, so both sides start from equal values and differences can come
    // from the operations alone.
    const long double la = a, lb = b, lc = c, ld = d;
    const Extended p = ea * eb, q = ec * ed;
    const long double lp = la * lb, lq = lc * ld;
    // Subtracting and adding two rounded products reaches cancellation and operands that use all
    // 64 bits, which sums of plain doubles seldom do.
    const Extended s = p - q, t = p + q, r = ea / eb;
    const long double ls = lp - lq, lt = lp + lq, lr = la / lb;
    bool ok = same(p, lp) && same(s, ls) && same(t, lt) && same(r, lr) &&
              same(Extended(a) + Extended(c), la + lc);
    ok = ok && same_double(s.to_double(), static_cast<double>(ls)) &&
         same_double(t.to_double(), static_cast<double>(lt)) &&
         same_double(r.to_double(), static_cast<double>(lr));
    // The NaN test comes first because the two sides may hold different NaN bits.
    const float fs = s.to_float(), fl = static_cast<float>(ls);
    ok = ok &&
         (std::isnan(fs) ? std::isnan(fl)
                         : std::bit_cast<std::uint32_t>(fs) == std::bit_cast<std::uint32_t>(fl));
    ok = ok && s.truncate_to_int16() == x87::truncate_to_int16(ls) &&
         r.truncate_to_int16() == x87::truncate_to_int16(lr);
    // With a NaN operand both comparisons must be false on either side, so unordered values are
    // covered too.
    ok = ok && (p < q) == (lp < lq) && (p == q) == (lp == lq);
    // The counter rises on each failed case, but the printing stops after five to keep the log
    // readable.
    if (!ok && ++mismatches <= 5) {
      ADD_FAILURE() << std::hexfloat << a << " " << b << " " << c << " " << d;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(ExtendedTest, PixelMappingIsTheExtendedSumRoundedOnce) {
  // The double path of float_of_extended_sum against the integer arithmetic: random views
  // and coordinates (those past 32767 that blocks reach, and counts past the exact products'
  // range), float ties that only the 64-bit sum breaks, and non-finite and subnormal values.
  std::mt19937_64 rng(20261225);
  std::uniform_int_distribution<int> exponent(-40, 10);
  std::uniform_int_distribution<std::int32_t> coordinate(-32768, 32767 + 31);
  auto random_float = [&] {
    // An integer below 2^24 converts to float exactly; the scaling then keeps the magnitude below
    // 2^exponent, so at most 1024.
    const auto mantissa = static_cast<float>(rng() % (1u << 24)) * (rng() % 2 ? 1.0f : -1.0f);
    return std::ldexp(mantissa, exponent(rng) - 24);
  };
  const std::int32_t counts[] = {0,
                                 1,
                                 -1,
                                 65,
                                 32767,
                                 32775,
                                 32798,
                                 -32768,
                                 (1 << 29),
                                 (1 << 29) + 1,
                                 -(1 << 29) - 1,
                                 INT32_MAX,
                                 INT32_MIN};
  // The last value times 65 is (2^30 + 1) * 2^-54, since 16519105 * 65 = 1073741825. That is 2^-24
  // + 2^-54, just past half a float unit above 1.
  const float specials[] = {0.0f,       -0.0f,
                            1.0f,       0x1p-149f,
                            -0x1p-130f, 0x1.fffffep127f,
                            INFINITY,   -INFINITY,
                            NAN,        std::ldexp(16519105.0f, -54)};
  auto check = [](float start, std::int32_t count, float step) {
    const float expected =
        (Extended(start) + Extended(static_cast<double>(count)) * Extended(step)).to_float();
    // Widening both floats to double in the comparison is exact, so it still sees a difference of
    // one float unit or of a zero's sign.
    const float got = zin::float_of_extended_sum(start, count, step);
    if (!same_double(got, expected)) {
      ADD_FAILURE() << std::hexfloat << start << " + " << count << " * " << step << ": " << got
                    << " instead of " << expected;
      return false;
    }
    return true;
  };
  for (int i = 0; i < 200000; ++i) {
    if (!check(random_float(), coordinate(rng), random_float())) return;
  }
  for (const std::int32_t count : counts) {
    for (const float start : specials) {
      for (const float step : specials) {
        if (!check(start, count, step)) return;
      }
      if (!check(start, count, random_float())) return;
      // Here the special value serves as the step; the line before used it as the start.
      if (!check(random_float(), count, start)) return;
    }
  }
  // 1 + 65 step is 1 + 2^-24 + 2^-54: a tie in double, broken by the 64-bit sum.
  EXPECT_EQ(zin::float_of_extended_sum(1.0f, 65, std::ldexp(16519105.0f, -54)),
            std::nextafter(1.0f, 2.0f));
}

TEST(DoubleDoubleTest, ArgumentIsTheX87sToItsLastBits) {
  // The x87's atan2 is within a unit of its 64 bits; ours must be within 2^-62 of it.
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> u(-4, 4);
  long mismatches = 0;
  for (int n = 0; n < 200000; ++n) {
    double re = u(rng), im = u(rng);
    // A tiny real part puts the angle near plus or minus pi/2. The tiny imaginary part below puts
    // it near 0 or plus or minus pi.
    if (n % 7 == 0) re *= 1e-9;
    if (n % 11 == 0) im = std::ldexp(im, -600);
    const zin::dd::Value a = zin::dd::atan2(im, re);
    const long double x = std::atan2(static_cast<long double>(im), static_cast<long double>(re));
    // Added in long double, because a double sum would round away the part that lo carries.
    const long double ours = static_cast<long double>(a.hi) + a.lo;
    // The tolerance is relative, so tiny angles are held to it as well. For a result in [1, 2) a
    // unit is 2^-63, which allows from two to four units.
    if (std::fabs(ours - x) > std::fabs(x) * 0x1p-62L && ++mismatches <= 5)
      ADD_FAILURE() << std::hexfloat << re << " " << im;
  }
  EXPECT_EQ(mismatches, 0);
}

#endif

}  // namespace
