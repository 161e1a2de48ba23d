#include "arith/orbit_step.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "arith/x87_reference.h"

namespace {

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Step {
  double re, im, c_re, c_im;
  double out_re, out_im;  // as the x87 gives them
};

// Cases that take each rounding to its edge. The expected values were worked out by hand
// and are the x87's (checked against it below where it is available).
const Step kEdgeSteps[] = {
    // 1 + (2^-53 + 2^-65): 64 bits give 1 + 2^-53, a tie the store sends to 1; one double
    // addition would round up.
    {1, 0, 0x1p-53 + 0x1p-65, 0, 1, 0},
    // 1 - 2^-54 - 2^-70: in the binade below 1 the 64-bit value is 1 - 2^-54, a tie that goes
    // to 1; one double addition gives 1 - 2^-53.
    {1, 0, -0x1p-54 - 0x1p-70, 0, 1, 0},
    // (1 + 2^-30)^2 - 1 keeps 2^-60 in 64 bits.
    {1 + 0x1p-30, 1, 0, 0, 0x1p-29 + 0x1p-60, 2 + 0x1p-29},
    // |re| = |im|: exact cancellation gives +0; the imaginary -0 + -0 stays -0.
    {1.5, -1.5, -0.0, 0.0, 0.0, -4.5},
    {-0.0, 0.0, -0.0, -0.0, 0.0, -0.0},
    {0.0, -0.0, 0.0, -0.0, 0.0, -0.0},
    {-0.0, -0.0, -0.0, 0.0, 0.0, 0.0},
    {3, 4, 7, -24, 0, 0},
};

TEST(OrbitStepTest, EdgeCasesOfTheRoundings) {
  for (const Step& s : kEdgeSteps) {
    double re, im, exact_re, exact_im;
    zin::step(s.re, s.im, s.c_re, s.c_im, re, im);
    zin::step_exactly(s.re, s.im, s.c_re, s.c_im, exact_re, exact_im);
    EXPECT_TRUE(same_double(re, s.out_re) && same_double(im, s.out_im))
        << std::hexfloat << s.re << " " << s.im << " -> " << re << " " << im;
    EXPECT_TRUE(same_double(exact_re, s.out_re) && same_double(exact_im, s.out_im))
        << std::hexfloat << s.re << " " << s.im << " -> " << exact_re << " " << exact_im;
  }
}

TEST(OrbitStepTest, FloatingPointContractionIsOff) {
  // Fused, a * b - p would give the product's rounding error, 2^-60, instead of 0.
  volatile double a = 1 + 0x1p-30;
  const double p = a * a;
  volatile double pv = p;
  EXPECT_EQ(a * a - pv, 0.0);
}

TEST(OrbitStepTest, EscapeAtOrBelowZeroAndForNonFiniteSums) {
  for (std::int16_t bailout : {0, -1, -32768}) {
    const zin::EscapeTest t = zin::escape_test(bailout);
    for (double re : {0.0, -0.0, 1e-300, 1.0, 1e300, double{INFINITY}, double{NAN}}) {
      EXPECT_TRUE(zin::escaped(t, re, 0.0)) << bailout << " " << re;
    }
  }
  const zin::EscapeTest four = zin::escape_test(4);
  EXPECT_FALSE(zin::escaped(four, 0.0, -0.0));
  EXPECT_FALSE(zin::escaped(four, 3.9999999, 0.0));
  EXPECT_TRUE(zin::escaped(four, 4.0, 0.0));
  EXPECT_TRUE(zin::escaped(four, NAN, 0.0));
  EXPECT_TRUE(zin::escaped(four, 0.0, -INFINITY));
  EXPECT_TRUE(zin::escaped(four, 1e200, 1e200));  // the double sum overflows
}

#ifdef ZIN_X87_REFERENCE

TEST(OrbitStepTest, EdgeCasesAgreeWithTheX87) {
  for (const Step& s : kEdgeSteps) {
    double re, im;
    x87::step(s.re, s.im, s.c_re, s.c_im, re, im);
    EXPECT_TRUE(same_double(re, s.out_re) && same_double(im, s.out_im))
        << std::hexfloat << s.re << " " << s.im << " -> " << re << " " << im;
  }
}

TEST(OrbitStepTest, ThresholdOfEveryBailoutIsWhereTheRootReachesIt) {
  // The least 64-bit m whose rounded square root reaches B: its root does, the value below's
  // does not.
  for (int b = 1; b <= 32767; ++b) {
    const zin::Extended t = zin::escape_test(static_cast<std::int16_t>(b)).threshold;
    const long double m = std::ldexp(static_cast<long double>(t.significand()), t.exponent() - 63);
    const long double below = std::nextafter(m, 0.0L);
    if (!(std::sqrt(m) >= b) || !(std::sqrt(below) < b)) FAIL() << "bailout " << b;
  }
}

TEST(OrbitStepTest, EscapeTestNearEveryBailoutAgreesWithTheX87) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> offset(-3000, 3000);
  std::uniform_real_distribution<double> angle(0, 6.283185307179586);
  long mismatches = 0;
  for (int b = 1; b <= 32767; ++b) {
    const zin::EscapeTest t = zin::escape_test(static_cast<std::int16_t>(b));
    for (int k = 0; k < 24; ++k) {
      // On the axes and off them, within some thousands of units of the circle.
      double re = b * (1 + offset(rng) * 0x1p-62), im = 0;
      if (k % 3 == 1) std::swap(re, im);
      if (k % 3 == 2) {
        const double a = angle(rng);
        re = b * std::cos(a) * (1 + offset(rng) * 0x1p-52);
        im = b * std::sin(a);
      }
      if (zin::escaped(t, re, im) != x87::escaped(re, im, b) && ++mismatches <= 5)
        ADD_FAILURE() << "bailout " << b << std::hexfloat << " " << re << " " << im;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(OrbitStepTest, StepsOfAnyDoublesAgreeWithTheX87) {
  // Operands from every corner of the double range, infinities and NaNs included: the fast
  // path where it vouches, the integer path elsewhere.
  std::mt19937_64 rng(3);
  std::uniform_int_distribution<int> exponent(-1100, 1100);
  std::uniform_int_distribution<int> kind(0, 5);
  auto sample = [&]() -> double {
    const std::uint64_t bits = rng();
    switch (kind(rng)) {
      case 0:
        return std::bit_cast<double>(bits);
      case 1:
        return std::ldexp(static_cast<double>(bits >> 11) * 0x1p-53, exponent(rng) / 3);
      case 2:
        return std::ldexp(static_cast<double>(bits % 1024) - 512, exponent(rng) / 20);
      case 3:
        return std::ldexp((bits & 1) ? 0x1.fffffffffffffp0 : 0x1.0000000000001p0,
                          exponent(rng) / 50) *
               ((bits & 2) ? -1 : 1);
      case 4:
        return (bits & 1) ? -0.0 : 0.0;
      default:
        return std::ldexp(static_cast<double>(bits >> 11) * 0x1p-53, exponent(rng));
    }
  };
  long mismatches = 0;
  for (int n = 0; n < 1000000; ++n) {
    double re = sample(), im = sample(), c_re = sample(), c_im = sample();
    if (n % 4 == 0) im = (n & 8) ? re : -re;  // |re| = |im|: cancellation
    if (n % 4 == 1) im = re * (1 + 0x1p-40);
    double a, b, x, y;
    zin::step(re, im, c_re, c_im, a, b);
    x87::step(re, im, c_re, c_im, x, y);
    if (!(same_double(a, x) && same_double(b, y)) && ++mismatches <= 5) {
      ADD_FAILURE() << std::hexfloat << re << " " << im << " " << c_re << " " << c_im << " -> " << a
                    << " " << b << " instead of " << x << " " << y;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(OrbitStepTest, ProductsAndSumsLandOnTheSixtyFourBitValue) {
  // h + r must be the 64-bit value itself, also just below a power of two, where the double
  // h is that power and the grid is the finer one of the binade below (the stored double
  // cannot show it, the 64-bit intermediate can).
  std::mt19937_64 rng(5);
  std::vector<std::array<double, 2>> pairs = {
      {1 - 0x1p-53, 1 + 0x1p-53},  // 1 - 2^-106
      {1 - 0x1p-53, 1 + 0x1p-52},  // 1 + 2^-53 - 2^-105
      {0x1.fffffffffffffp0, 0x1.0000000000001p-1},
      {-(1 - 0x1p-53), 1 + 0x1p-53},
  };
  for (int k = 1; k <= 64; ++k) {  // (1 + k 2^-33)(1 - k 2^-33) = 1 - k^2 2^-66
    for (int scale : {-3, 0, 5}) {
      pairs.push_back({std::ldexp(1 + k * 0x1p-33, scale), 1 - k * 0x1p-33});
      pairs.push_back({-std::ldexp(1 + k * 0x1p-33, scale), 1 - k * 0x1p-33});
    }
  }
  for (int n = 0; n < 200000; ++n) {
    const double a = std::ldexp(1 + static_cast<double>(rng() >> 12) * 0x1p-52, n % 40 - 20);
    // b near 2^k / a: the product lands within a few units of a power of two.
    const double b = std::nextafter(std::ldexp(1.0, n % 7) / a, (n & 1) ? 0.0 : 10.0);
    pairs.push_back({a, (n & 2) ? -b : b});
  }
  long mismatches = 0;
  for (const auto& p : pairs) {
    double h, r, s, e;
    zin::exact::product64(p[0], p[1], h, r);
    const zin::Extended product = zin::Extended(p[0]) * zin::Extended(p[1]);
    // The same value as a sum of two doubles.
    const double small = std::fma(p[0], p[1], -h);
    zin::exact::two_sum(h, small, s, e);
    const double sum_r = zin::exact::round_to_grid(e, zin::exact::grid_binade(s, e));
    const zin::Extended sum = zin::Extended(h) + zin::Extended(small);
    if (!(zin::Extended(h) + zin::Extended(r) == product) ||
        !(zin::Extended(s) + zin::Extended(sum_r) == sum)) {
      if (++mismatches <= 5) ADD_FAILURE() << std::hexfloat << p[0] << " " << p[1];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct View {
  const char* name;
  double x0, y0, width, height;
  int max_iterations;
  int bailout;
};

// Where users look: the standard view, deep zooms at the boundary (seahorse valley, the
// antenna on the real axis, a spiral), the cancellation diagonals, and escaping orbits
// with large bailouts.
const View kViews[] = {
    {"standard", -0.8, -1.5, 2.56, 3.0, 200, 4},
    {"seahorse", 0.7436, -0.1318, 0.003, 0.00225, 3000, 4},
    {"seahorse deep", 0.74364388, -0.13182590, 1e-5, 1e-5, 5000, 4},
    {"seahorse deepest", 0.743643887, -0.131825904, 1e-6, 1e-6, 5000, 4},
    {"antenna", 1.40115, -1e-4, 1e-4, 2e-4, 3000, 4},
    {"spiral", -0.3, -0.62, 0.01, 0.01, 3000, 4},
    {"large bailout", -2.5, -2.5, 5, 5, 300, 32767},
    {"outside", -4, -4, 8, 8, 60, 1000},
};

TEST(OrbitStepTest, OrbitsOfTheViewsUsersVisitAgreeWithTheX87) {
  // At least 10^7 steps in an optimised build (a tenth under a debug build's sanitizers).
#ifdef __OPTIMIZE__
  constexpr long kSteps = 12000000;
#else
  constexpr long kSteps = 1200000;
#endif
  std::mt19937_64 rng(2026);
  long steps = 0, mismatches = 0, escape_mismatches = 0, slow = 0;
  int view = 0;
  while (steps < kSteps) {
    const View& v = kViews[view++ % (sizeof kViews / sizeof kViews[0])];
    const zin::EscapeTest test = zin::escape_test(static_cast<std::int16_t>(v.bailout));
    for (int orbit = 0; orbit < 64; ++orbit) {
      std::uniform_real_distribution<double> ux(0, v.width), uy(0, v.height);
      double px = static_cast<float>(v.x0 + ux(rng));
      double py = static_cast<float>(v.y0 + uy(rng));
      if (orbit % 8 == 7) py = (orbit & 8) ? px : -px;  // the diagonals
      if (orbit % 16 == 5) py = 0;                      // the real axis
      double re = px, im = py, x = px, y = py;
      for (int i = 0; i < v.max_iterations; ++i) {
        double fast_re, fast_im;
        const bool fast = zin::exact::step_fast(re, im, -px, -py, fast_re, fast_im);
        slow += !fast;
        zin::step(re, im, -px, -py, re, im);
        x87::step(x, y, -px, -py, x, y);
        ++steps;
        if (!(same_double(re, x) && same_double(im, y))) {
          if (++mismatches <= 5)
            ADD_FAILURE() << v.name << std::hexfloat << " p " << px << " " << py << " step " << i;
          break;
        }
        const bool out = zin::escaped(test, re, im);
        if (out != x87::escaped(x, y, v.bailout)) ++escape_mismatches;
        if (out) break;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(escape_mismatches, 0);
  // The fast path vouches for nearly every step of these orbits.
  EXPECT_LT(slow, steps / 1000) << slow << " of " << steps;
}

#endif

}  // namespace
