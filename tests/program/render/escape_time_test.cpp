#include "program/render/escape_time.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "arith/x87_reference.h"
#include "program/parameters.h"
#include "program/render/colour_value.h"
#include "program/render/complex.h"
#include "program/render/orbit.h"
#include "program/render/pixel_counts.h"
#include "program/render/render_fixture.h"
#include "seahorse_view.h"

namespace {

// --- Parameters and the pixel-to-plane mapping -------------------------------------------

struct StandardView {
  int mode;
  double x_step, y_step;  // the float steps, exactly
  float last_column, last_row;
};

class StandardViewTest : public OpenScreenTest,
                         public ::testing::WithParamInterface<StandardView> {};

TEST_P(StandardViewTest, StepsAndCornersAreFloatRounded) {
  const StandardView& v = GetParam();
  open_mode(v.mode);
  EXPECT_EQ(Parameters.x_step, v.x_step);
  EXPECT_EQ(Parameters.y_step, v.y_step);
  EXPECT_EQ(Parameters.x_start, -0.800000011920929f);
  EXPECT_EQ(static_cast<double>(Parameters.x_start), -0.800000011920929);
  EXPECT_EQ(plane_x(0), Parameters.x_start);
  EXPECT_EQ(plane_y(0), -1.5f);
  EXPECT_EQ(plane_x(static_cast<std::int16_t>(getmaxx())), v.last_column);
  EXPECT_EQ(plane_y(static_cast<std::int16_t>(getmaxy())), v.last_row);
}

INSTANTIATE_TEST_SUITE_P(Modes, StandardViewTest,
                         ::testing::Values(StandardView{0, 0.008025078102946281,
                                                        0.015075377188622952, 1.75999987f,
                                                        1.50000012f},
                                           StandardView{3, 0.004006259609013796,
                                                        0.00626304792240262, 1.75999987f, 1.5f}));

class ParametersTest : public OpenScreenTest {};

TEST_F(ParametersTest, ResetRestoresTheViewAndKeepsTheUsersChoices) {
  open_mode(3);
  Parameters = {7, -3, 1, 0, 1, 3, 0.25f, 0.5f, 1e-6f, 2e-6f, "OTHER", "FIRE.MAP", 9};
  reset_parameters();
  EXPECT_EQ(Parameters.bailout, 4);
  EXPECT_EQ(Parameters.max_iterations, 100);
  EXPECT_EQ(Parameters.argument_coloring, 0);
  EXPECT_EQ(Parameters.quickdraw, 1);
  EXPECT_EQ(Parameters.boxdraw, 0);
  EXPECT_EQ(Parameters.x_start, -0.8f);
  EXPECT_EQ(Parameters.y_start, -1.5f);
  EXPECT_EQ(Parameters.x_step, 0.004006259609013796);
  EXPECT_EQ(Parameters.y_step, 0.00626304792240262);
  EXPECT_EQ(Parameters.video_mode, 3);
  EXPECT_STREQ(Parameters.driver_name, "OTHER");
  EXPECT_STREQ(Parameters.map_filename, "FIRE.MAP");
  EXPECT_EQ(Parameters.graph_driver, 9);
}

TEST_F(ParametersTest, MappingRoundsOnceFromExtendedPrecision) {
  // 1 + 65 * step is 1 + 2^-24 + 2^-54: just above the midpoint between two floats. A double
  // sum drops the 2^-54 and then ties to even (1.0); the extended sum keeps it.
  Parameters.x_start = 1.0f;
  Parameters.y_start = -1.0f;
  Parameters.x_step = std::ldexp(16519105.0f, -54);
  Parameters.y_step = -Parameters.x_step;
  EXPECT_EQ(plane_x(65), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(plane_y(65), std::nextafter(-1.0f, -2.0f));
  EXPECT_EQ(plane_x(-65), 1.0f - std::ldexp(1.0f, -24));  // 1 - 2^-24 - 2^-54: not a tie
}

TEST_F(ParametersTest, EvaluatedPointsAreExactlyTheMappedFloats) {
  open_mode(5);
  // Every pixel drawn already: evaluate_pixel only maps and sets the constant.
  setfillstyle(SOLID_FILL, 9);
  bar(0, 0, getmaxx(), getmaxy());
  const std::uint64_t before = pixels_iterated();
  for (int y = 0; y <= getmaxy(); ++y) {
    for (int x = 0; x <= getmaxx(); ++x) {
      evaluate_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
      const Complex c = iteration_constant;
      const double fx = plane_x(static_cast<std::int16_t>(x));
      const double fy = plane_y(static_cast<std::int16_t>(y));
      if (c.re != -fx || c.im != -fy || static_cast<float>(c.re) != c.re ||
          static_cast<float>(c.im) != c.im) {
        FAIL() << "pixel " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(pixels_iterated(), before);
}

// --- The complex value --------------------------------------------------------------------

TEST(ComplexTest, OperationsCarryExtendedPrecisionAndRoundAtTheStore) {
  const double e30 = std::ldexp(1.0, -30);
  // (1 + 2^-30)^2 - 1 keeps its 2^-60 in extended precision; plain doubles lose it.
  const Complex square = Complex{1 + e30, 1} * Complex{1 + e30, 1};
  EXPECT_EQ(square.re, std::ldexp(1.0, -29) + std::ldexp(1.0, -60));
  EXPECT_EQ(square.im, 2 + 2 * e30);
  const Complex product = Complex{1, 2} * Complex{3, 4};
  EXPECT_EQ(product.re, -5);
  EXPECT_EQ(product.im, 10);
  // 1 + (2^-53 + 2^-65) rounds first to 1 + 2^-53 in extended, a tie that goes to 1 in
  // double; a plain double sum rounds up to 1 + 2^-52.
  const Complex sum = Complex{1, 2} + Complex{std::ldexp(1.0, -53) + std::ldexp(1.0, -65), 0.5};
  EXPECT_EQ(sum.re, 1.0);
  EXPECT_EQ(sum.im, 2.5);
}

// --- Colour value to palette index ---------------------------------------------------------

ColourValue ratio(std::uint32_t i, std::int16_t n) {
  ColourValue v;
  v.kind = ColourValue::Kind::kRatio;
  v.iterations = i;
  v.max_iterations = n;
  return v;
}

ColourValue argument_of(double re, double im) {
  ColourValue v;
  v.kind = ColourValue::Kind::kArgument;
  v.z = {re, im};
  return v;
}

TEST(PaletteIndexTest, EscapeColoursForOneHundredIterations) {
  struct Case {
    int escape_iteration;  // 0: no escape
    int colour;
  } cases[] = {{1, 252}, {2, 249}, {3, 247}, {20, 204}, {50, 127},
               {99, 2},  {100, 1}, {101, 1}, {0, 255}};
  for (const Case& c : cases) {
    const ColourValue v = c.escape_iteration == 0
                              ? ColourValue{}
                              : ratio(static_cast<std::uint32_t>(c.escape_iteration), 100);
    EXPECT_EQ(palette_index(v), c.colour) << "escape at " << c.escape_iteration;
  }
}

TEST(PaletteIndexTest, RatiosWrapAndClamp) {
  // A negative bound makes the ratio negative and 255 - 255 v large: its low 16 bits, then
  // its low 8 bits.
  struct Case {
    std::uint32_t i;
    std::int16_t n;
    int colour;
  } cases[] = {
      {1, -1, 254},      // 510 & 255
      {256, -1, 1},      // 65535: its low 16 bits are -1
      {300, -1, 211},    // 76755: low 16 bits 11219, then & 255
      {65536, -1, 255},  // 16711935: low 16 bits 255
      {1, 0, 1},         // a bound of 0: ratio 1, no division by zero
      {3, -3, 254},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette_index(ratio(c.i, c.n)), c.colour) << c.i << " / " << c.n;
  }
}

TEST(PaletteIndexTest, ArgumentColoursOfTheAxesAndZero) {
  struct Case {
    Complex z;
    int colour;
  } cases[] = {
      {{0.0, 0.0}, 255},   {{-0.0, 0.0}, 255},   {{0.0, -0.0}, 255},    {{-0.0, -0.0}, 255},
      {{2.5, 0.0}, 255},   {{2.5, -0.0}, 255},   {{-1.0, 0.0}, 127},  // argument pi: 127.43
      {{-1.0, -0.0}, 126},                                            // -pi: 382.56 wraps
      {{0, 3}, 191},       {{0, -3}, 62},        {{-1, -1}, 94},        {{NAN, 1}, 1},
      {{1, NAN}, 1},       {{INFINITY, 1}, 255}, {{-INFINITY, 1}, 127},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette_index(argument_of(c.z.re, c.z.im)), c.colour) << c.z.re << "," << c.z.im;
  }
}

#ifdef ZIN_X87_REFERENCE
// What the x87 program plotted for a colour value v.
int x87_palette_index(long double v) {
  int colour = x87::truncate_to_int16(255.0f - v * 255.0f);
  if (colour > 255) colour &= 255;
  if (colour <= 0) colour = 1;
  return colour;
}

TEST(PaletteIndexTest, IntegerCountFormulaIsTheX87sForEveryBound) {
  // Where 255 i / N is an integer the extended evaluation must land on it exactly; elsewhere
  // it is at least 1 / |N| away and cannot be pushed across. Every N, every such i, and a
  // sample of the others.
  std::mt19937 rng(1);
  long mismatches = 0;
  for (int n = -32768; n <= 32767; ++n) {
    if (n == 0) continue;
    const std::uint32_t last = static_cast<std::uint16_t>(n) + 1u;  // one past the bound
    const std::uint32_t a = static_cast<std::uint32_t>(std::abs(n));
    const std::uint32_t step = a / std::gcd(255u, a);  // 255 i / |N| is an integer
    auto check = [&](std::uint32_t i) {
      const long double v = static_cast<long double>(i) / n;
      if (palette_index(ratio(i, static_cast<std::int16_t>(n))) != x87_palette_index(v) &&
          ++mismatches <= 5)
        ADD_FAILURE() << "N " << n << " i " << i;
    };
    for (std::uint32_t i = step; i <= last; i += step) check(i);
    for (int k = 0; k < 4; ++k) check(1 + rng() % last);
    check(last);
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(PaletteIndexTest, CountColourTableIsPaletteIndexAtEveryIteration) {
  // Bounds around the ones where 255 / N changes its integer part, and the largest.
  for (int n : {0, 1, 2, 3, 7, 100, 127, 128, 254, 255, 256, 257, 510, 1000, 30000, 32767}) {
    const std::vector<std::uint8_t> table = zin::count_colour_table(static_cast<std::int16_t>(n));
    ASSERT_EQ(table.size(), static_cast<std::size_t>(n) + 2) << n;
    long mismatches = 0;
    for (std::uint32_t i = 0; i < table.size(); ++i) {
      if (table[i] != palette_index(ratio(i, static_cast<std::int16_t>(n))) && ++mismatches <= 3)
        ADD_FAILURE() << "N " << n << " i " << i;
    }
  }
}

TEST(PaletteIndexTest, ArgumentColoursAreTheX87s) {
  // Final values of orbits everywhere around the origin, and ones built to lie within a hair
  // of a colour boundary, where the double angle is not trusted.
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> u(-4, 4);
  long mismatches = 0;
  const std::uint64_t slow_before = zin::argument_slow_paths();
  auto check = [&](double re, double im) {
    const long double v =
        (re == 0 && im == 0)
            ? 0.0L
            : std::atan2(static_cast<long double>(im), static_cast<long double>(re)) / 6.28;
    if (palette_index(argument_of(re, im)) != x87_palette_index(v) && ++mismatches <= 5)
      ADD_FAILURE() << std::hexfloat << re << " " << im;
  };
  for (int n = 0; n < 300000; ++n) check(u(rng), u(rng));
  for (int k = 0; k <= 255; ++k) {  // the boundary angles 6.28 (255 - k) / 255, and beside
    const double boundary = 6.28 * (255 - k) / 255;
    for (int j = -40; j <= 40; ++j) {
      const double angle = boundary + j * 0x1p-50;
      check(std::cos(angle), std::sin(angle));
      check(-std::cos(angle), -std::sin(angle));
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(zin::argument_slow_paths(), slow_before);
}
#endif

// --- The kernel -----------------------------------------------------------------------------

// As evaluate_pixel calls it: c = -p, z0 = p.
ColourValue escape_from(double re, double im) {
  iteration_constant = {-re, -im};
  return escape_value({re, im});
}

bool same_value(const ColourValue& a, const ColourValue& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ColourValue::Kind::kZero) return true;
  if (a.kind == ColourValue::Kind::kRatio)
    return a.iterations == b.iterations && a.max_iterations == b.max_iterations;
  return std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

class KernelTest : public OpenScreenTest {
 protected:
  void SetUp() override {
    OpenScreenTest::SetUp();
    open_mode(0);
  }
  unsigned evaluate(int x, int y) {
    evaluate_pixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
    return pixel(x, y);
  }
};

TEST_F(KernelTest, PixelsOfTheStandardViewInBothColourings) {
  struct Case {
    int x, y;
    unsigned by_count, by_argument;
  } cases[] = {{0, 0, 249, 112},
               {159, 99, 255, 127},
               {0, 99, 247, 253},
               {319, 199, 249, 106},
               {100, 100, 255, 76}};
  for (std::int16_t coloring : {0, 1}) {
    Parameters.argument_coloring = coloring;
    for (const Case& c : cases) {
      setfillstyle(SOLID_FILL, 0);
      bar(0, 0, getmaxx(), getmaxy());
      EXPECT_EQ(evaluate(c.x, c.y), coloring ? c.by_argument : c.by_count)
          << c.x << "," << c.y << " argument colouring " << coloring;
    }
  }
}

TEST_F(KernelTest, CornerPixelEscapesAtTheSecondIteration) {
  const double re = plane_x(0), im = plane_y(0);
  const Complex c{-re, -im};
  const Complex z1 = Complex{re, im} * Complex{re, im} + c;
  const Complex z2 = z1 * z1 + c;
  EXPECT_NEAR(std::hypot(z1.re, z1.im), 3.9832, 5e-5);
  EXPECT_NEAR(std::hypot(z2.re, z2.im), 14.573, 5e-4);
  const ColourValue v = escape_from(re, im);
  EXPECT_EQ(v.kind, ColourValue::Kind::kRatio);
  EXPECT_EQ(v.iterations, 2u);
}

TEST_F(KernelTest, EscapeRatioCountsUpToOnePastTheBound) {
  // Pixel (0, 0) escapes at iteration 2, pixel (0, 99) at 3; N + 1 iterations are made.
  struct Case {
    int y;
    std::int16_t max_iterations;
    std::uint32_t iterations;  // 0: reached the bound, value 0.0
    int colour;
  } cases[] = {{0, 100, 2, 249}, {0, 2, 2, 1},    {0, 1, 2, 1},    {99, 3, 3, 1},
               {99, 2, 3, 1},    {99, 1, 0, 255}, {99, -3, 3, 254}};  // a negative N is a large
                                                                      // unsigned bound
  for (const Case& c : cases) {
    Parameters.max_iterations = c.max_iterations;
    const ColourValue v = escape_from(plane_x(0), plane_y(static_cast<std::int16_t>(c.y)));
    EXPECT_TRUE(
        same_value(v, c.iterations == 0 ? ColourValue{} : ratio(c.iterations, c.max_iterations)))
        << "y " << c.y << " N " << c.max_iterations;
    EXPECT_EQ(palette_index(v), c.colour) << "y " << c.y << " N " << c.max_iterations;
  }
}

TEST_F(KernelTest, DrawnPixelCostsNoIterationButSetsTheConstant) {
  putpixel(10, 20, 77);
  iteration_constant = {5, 5};
  const std::uint64_t before = pixels_iterated();
  EXPECT_EQ(evaluate(10, 20), 77u);
  EXPECT_EQ(pixels_iterated(), before);
  EXPECT_EQ(iteration_constant.re, -static_cast<double>(plane_x(10)));
  EXPECT_EQ(iteration_constant.im, -static_cast<double>(plane_y(20)));
  EXPECT_NE(evaluate(11, 20), 0u);  // an undrawn one is iterated
  EXPECT_EQ(pixels_iterated(), before + 1);
}

TEST_F(KernelTest, BoundedPointsOfTheRealAxis) {
  // p = 2 is a fixed point with |z| = 2; p = 1 cycles 0, -1 with the sign of the imaginary
  // zero turning: z2 = (-1, +0), z4 = (-1, -0). Its argument colour shows how many
  // iterations were made: N + 1 with N taken unsigned.
  struct Case {
    double p;
    std::int16_t bailout, max_iterations;
    unsigned by_count, by_argument;
  } cases[] = {
      {2.0, 4, 100, 255, 255},  // |z| = 2 stays below 4: the test is on |z|, not |z|^2
      {2.0, 3, 100, 255, 255},    {2.0, 2, 100, 252, 255},  // not below 2: escapes at once
      {1.0, 4, 100, 255, 255},                              // 101 iterations end on z = 0
      {1.0, 4, 1, 255, 127},                                // 2 iterations: -1 + 0i, argument pi
      {1.0, 4, 3, 255, 126},                                // 4: -1 - 0i, argument -pi
      {1.0, 4, 0, 255, 255},                                // 1 iteration, no escape: 0.0
      {1.0, 4, -1, 255, 126},      // bound 65535: 65536 iterations, and the loop ends
      {1.0, 4, -2, 255, 255},      // bound 65534: 65535 iterations
      {1.0, 4, -32767, 255, 127},  // bound 32769: 32770 iterations
  };
  for (const Case& c : cases) {
    Parameters.bailout = c.bailout;
    Parameters.max_iterations = c.max_iterations;
    for (std::int16_t coloring : {0, 1}) {
      Parameters.argument_coloring = coloring;
      EXPECT_EQ(palette_index(escape_from(c.p, 0.0)), coloring ? c.by_argument : c.by_count)
          << "p " << c.p << " bailout " << c.bailout << " N " << c.max_iterations
          << " argument colouring " << coloring;
    }
  }
}

TEST_F(KernelTest, BailoutAtOrBelowZeroEscapesAtOnce) {
  for (std::int16_t bailout : {0, -1, -32768}) {
    Parameters.bailout = bailout;
    for (std::int16_t n : {1, 3, 100, -7}) {
      Parameters.max_iterations = n;
      EXPECT_TRUE(same_value(escape_from(1.0, 0.0), ratio(1, n))) << bailout << " " << n;
      EXPECT_TRUE(same_value(escape_from(0.25, -0.5), ratio(1, n)));
    }
    Parameters.max_iterations = 100;
    Parameters.argument_coloring = 1;
    const Complex z1 = Complex{0.25, -0.5} * Complex{0.25, -0.5} + Complex{-0.25, 0.5};
    EXPECT_TRUE(same_value(escape_from(0.25, -0.5), argument_of(z1.re, z1.im)));
    Parameters.argument_coloring = 0;
  }
}

TEST_F(KernelTest, ZeroBoundWithAFirstIterationEscapeIsColourOneWithoutFloatingPointFaults) {
  Parameters.max_iterations = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(palette_index(escape_from(3.0, 0.0)), 1);  // z1 = 6: escaped past the bound of 0
  EXPECT_EQ(evaluate(0, 0), 255u);                     // the corner does not escape at once: 0.0
  Parameters.bailout = 0;
  EXPECT_EQ(evaluate(1, 0), 1u);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

TEST_F(KernelTest, OrbitsNearTheBoundaryFollowTheExtendedArithmetic) {
  // Seahorse valley at 1024 x 768, 2000 iterations. Plain double arithmetic escapes these
  // at 527, 722 and 1078 (colours 187, 162, 117).
  set_seahorse_view();
  struct Case {
    std::int16_t x, y;
    std::uint32_t escape_iteration;
    int colour;
  } cases[] = {{858, 1, 881, 142}, {911, 11, 342, 211}, {760, 13, 759, 158}};
  for (const Case& c : cases) {
    const ColourValue v = escape_from(plane_x(c.x), plane_y(c.y));
    EXPECT_TRUE(same_value(v, ratio(c.escape_iteration, 2000))) << c.x << "," << c.y;
    EXPECT_EQ(palette_index(v), c.colour) << c.x << "," << c.y;
  }
}

TEST_F(KernelTest, NoPointOfTheStandardViewsEscapesAtTheFirstIteration) {
  // With a bound of 0 a point is 255 unless it escapes at once (colour 1).
  for (int mode : {0, 3}) {
    open_mode(mode);
    Parameters.max_iterations = 0;
    for (int y = 0; y <= getmaxy(); ++y) {
      for (int x = 0; x <= getmaxx(); ++x) {
        if (evaluate(x, y) != 255) FAIL() << "mode " << mode << " pixel " << x << "," << y;
      }
    }
  }
}

// --- Orbits across lanes ---------------------------------------------------------------------

TEST_F(KernelTest, OrbitsAcrossLanesEqualOneAtATime) {
  // Lanes that end at different iterations, by escape or at the bound, under each colouring
  // and the unusual bounds and bailouts; each lane's value must be escape_value's exactly.
  struct Settings {
    std::int16_t bailout, max_iterations;
  } settings[] = {{4, 100}, {4, 2000}, {2, 7}, {4, 0}, {0, 100}, {-3, 5}, {4, -1}, {4, -3}};
  // Seahorse valley (escapes after hundreds of iterations), the standard view's corner (at
  // 2), the real-axis fixed points (never), points that escape at once with bailout 4, and
  // non-finite and tiny starts.
  const Complex points[] = {{0.7436, -0.1318}, {0.74364, -0.13182}, {-0.8, -1.5},    {1.0, 0.0},
                            {2.0, 0.0},        {0.7436, 0.1318},    {-0.8, 1.5},     {3.0, 1.0},
                            {0.25, 0.0},       {0.0, 0.0},          {0.7, -0.3},     {-0.5, -0.9},
                            {INFINITY, 0.0},   {NAN, 1.0},          {1e-40, -1e-41}, {-0.0, 0.5}};
  constexpr int kPoints = sizeof points / sizeof points[0];
  for (const Settings& s : settings) {
    for (std::int16_t coloring : {0, 1}) {
      Parameters.bailout = s.bailout;
      Parameters.max_iterations = s.max_iterations;
      Parameters.argument_coloring = coloring;
      ColourValue one[kPoints];
      for (int k = 0; k < kPoints; ++k) one[k] = escape_from(points[k].re, points[k].im);
      for (int n : {1, 3, 4, 7, kPoints}) {
        for (int first = 0; first + n <= kPoints; first += n) {
          Complex c[kPoints];
          for (int k = 0; k < n; ++k) c[k] = {-points[first + k].re, -points[first + k].im};
          ColourValue values[kPoints];
          escape_values(&points[first], c, n, values);
          for (int k = 0; k < n; ++k) {
            EXPECT_TRUE(same_value(values[k], one[first + k]))
                << "point " << first + k << " of " << n << " lanes, bailout " << s.bailout << ", N "
                << s.max_iterations << ", argument colouring " << coloring;
          }
        }
      }
    }
  }
}

}  // namespace

namespace {

TEST(OrbitLanesTest, NoTargetFusesAProductAndASum) {
  // Fused, (1 + 2^-30)^2 - its double would be 2^-60 instead of 0.
  const double a = 1 + 0x1p-30;
  use_orbit_lanes_target(0);
  for (std::int64_t target : orbit_lanes_targets()) {
    use_orbit_lanes_target(target);
    EXPECT_EQ(orbit_lanes_contraction_probe(a, a, a * a), 0.0) << orbit_lanes_target();
  }
  use_orbit_lanes_target(0);
}

TEST(OrbitLanesTest, EveryTargetOfThisCpuGivesTheOneAtATimeValues) {
  // Orbits of the standard view, a deep seahorse zoom and escaping ones, on each SIMD target
  // this CPU can run (the emulated and non-FMA ones included): the same values exactly.
  std::mt19937_64 rng(4);
  struct View {
    double x0, y0, size;
    std::int16_t bailout, max_iterations, coloring;
  } views[] = {{-0.8, -1.5, 3, 4, 300, 0},
               {0.743643, -0.131826, 1e-5, 4, 3000, 1},
               {-3, -3, 6, 1000, 50, 1},
               {-0.8, -1.5, 3, 2, 100, 0}};
  use_orbit_lanes_target(0);
  const std::vector<std::int64_t> targets = orbit_lanes_targets();
  ASSERT_FALSE(targets.empty());
  for (const View& v : views) {
    Parameters.bailout = v.bailout;
    Parameters.max_iterations = v.max_iterations;
    Parameters.argument_coloring = v.coloring;
    const OrbitSettings settings = current_orbit_settings();
    std::uniform_real_distribution<double> u(0, v.size);
    std::vector<Complex> z, c;
    for (int k = 0; k < 3000; ++k) {
      const double re = static_cast<float>(v.x0 + u(rng)), im = static_cast<float>(v.y0 + u(rng));
      z.push_back({re, k % 50 == 0 ? 0.0 : im});
      c.push_back({-z.back().re, -z.back().im});
    }
    std::vector<ColourValue> one(z.size());
    for (std::size_t k = 0; k < z.size(); ++k) one[k] = orbit_value(z[k], c[k], settings);
    for (std::int64_t target : targets) {
      use_orbit_lanes_target(target);
      std::vector<ColourValue> lanes(z.size());
      orbit_values(z.data(), c.data(), static_cast<int>(z.size()), lanes.data(), settings);
      long mismatches = 0;
      for (std::size_t k = 0; k < z.size(); ++k) mismatches += !same_value(lanes[k], one[k]);
      EXPECT_EQ(mismatches, 0) << orbit_lanes_target();
    }
    use_orbit_lanes_target(0);
  }
}

}  // namespace

#ifdef ZIN_X87_REFERENCE
namespace {

TEST(OrbitLanesTest, OneStepOfAnyDoublesIsTheX87sOnEveryTarget) {
  // Starts and constants across the fast range and past it (tiny, huge, cancelling, zeros
  // of both signs), one step each: the lanes' final z against the x87's.
  std::mt19937_64 rng(13);
  std::uniform_int_distribution<int> exponent(-420, 420);
  auto sample = [&]() -> double {
    const std::uint64_t bits = rng();
    switch (bits % 5) {
      case 0:
        return (bits & 8) ? -0.0 : 0.0;
      case 1:
        return std::ldexp(static_cast<double>(bits % 2048) - 1024, exponent(rng) / 20);
      case 2:
        return std::ldexp((bits & 16) ? 0x1.fffffffffffffp0 : 0x1.0000000000001p0,
                          exponent(rng) / 10) *
               ((bits & 32) ? -1 : 1);
      default:
        return std::ldexp(static_cast<double>(bits >> 11) * 0x1p-53, exponent(rng)) *
               ((bits & 64) ? -1 : 1);
    }
  };
  std::vector<Complex> z, c;
  for (int n = 0; n < 100000; ++n) {
    double re = sample(), im = sample();
    if (n % 3 == 0) im = (n & 4) ? re : -re;
    if (n % 3 == 1) im = re * (1 + std::ldexp(1.0, -(n % 60)));
    z.push_back({re, im});
    c.push_back({sample(), sample()});
  }
  Parameters.bailout = 4;
  Parameters.max_iterations = 0;     // one step
  Parameters.argument_coloring = 1;  // keeps the final z
  const OrbitSettings settings = current_orbit_settings();
  use_orbit_lanes_target(0);
  for (std::int64_t target : orbit_lanes_targets()) {
    use_orbit_lanes_target(target);
    std::vector<ColourValue> values(z.size());
    orbit_values(z.data(), c.data(), static_cast<int>(z.size()), values.data(), settings);
    long mismatches = 0;
    for (std::size_t k = 0; k < z.size(); ++k) {
      double re, im;
      x87::step(z[k].re, z[k].im, c[k].re, c[k].im, re, im);
      const Complex expected{re, im};
      if (std::memcmp(&values[k].z, &expected, sizeof expected) != 0 && ++mismatches <= 3)
        ADD_FAILURE() << orbit_lanes_target() << std::hexfloat << " " << z[k].re << " " << z[k].im
                      << " " << c[k].re << " " << c[k].im;
    }
    EXPECT_EQ(mismatches, 0) << orbit_lanes_target();
  }
  use_orbit_lanes_target(0);
}

}  // namespace
#endif

// --- Cycle detection -------------------------------------------------------------------------

namespace {

// The value and the whole final z, bit for bit, and the iterations counted.
bool same_end(const ColourValue& a, const ColourValue& b) {
  return a.kind == b.kind && a.iterations == b.iterations &&
         (a.kind != ColourValue::Kind::kArgument || std::memcmp(&a.z, &b.z, sizeof a.z) == 0);
}

struct CycleOrbits {
  std::vector<Complex> z, c;
};

// Orbits that repeat within a few steps (deep inside, the real axis with its turning sign of
// zero, the cusp's stuck z = 1/2), late or not before the bound (close inside the edge), or
// never and escape late; and z1 a few units off z0 in its real part alone, escaping at 2.
CycleOrbits cycle_orbits(int random_points) {
  CycleOrbits o;
  auto add = [&](double re, double im) {
    o.z.push_back({re, im});
    o.c.push_back({-re, -im});
  };
  for (double p : {1.0, 2.0, 0.0, 0.25, -0.25, -0.2500001, 1.75}) add(p, 0.0);
  add(-0.0, -0.0);
  o.z.push_back({0x1.6ffd22p+0, 0x1.63fd36p+0});
  o.c.push_back({0x1.4e0d9e6f8ee1dp+0, -0x1.4db965efff2cp+1});
  // Inside the main cardioid, deep (multiplier 0.3) or close to its edge (1 - 10^-3 ..
  // 1 - 10^-1), where z creeps to its fixed point for thousands of steps.
  std::mt19937_64 rng(21);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), depth(-3, -1);
  for (int k = 0; k < random_points; ++k) {
    const double r = k % 2 == 0 ? 0.3 : 1 - std::pow(10.0, depth(rng));
    const double t = angle(rng);
    const double mu_re = r * std::cos(t), mu_im = r * std::sin(t);  // c = mu / 2 - mu^2 / 4
    const double c_re = mu_re / 2 - (mu_re * mu_re - mu_im * mu_im) / 4;
    const double c_im = mu_im / 2 - mu_re * mu_im / 2;
    add(static_cast<float>(-c_re), static_cast<float>(-c_im));
  }
  // The 2-cycles' bulb, deep and close to its edge (c = -1 + mu / 4); the 3-cycles about
  // -0.1226 + 0.7449i; and just outside the cardioid's edge, escaping late or caught by a
  // smaller bulb.
  for (int k = 0; k < random_points; ++k) {
    const double t = angle(rng);
    const double r = k % 2 == 0 ? 0.5 : 1 - std::pow(10.0, depth(rng));
    add(static_cast<float>(1 - r / 4 * std::cos(t)), static_cast<float>(-r / 4 * std::sin(t)));
    add(static_cast<float>(0.1226 + 0.02 * std::cos(t)),
        static_cast<float>(-0.7449 + 0.02 * std::sin(t)));
    const double mu_re = (1 + std::pow(10.0, depth(rng))) * std::cos(t);
    const double mu_im = (1 + std::pow(10.0, depth(rng))) * std::sin(t);
    add(static_cast<float>(-(mu_re / 2 - (mu_re * mu_re - mu_im * mu_im) / 4)),
        static_cast<float>(-(mu_im / 2 - mu_re * mu_im / 2)));
  }
  return o;
}

struct CycleSettings {
  std::int16_t max_iterations;
  int random_points;  // fewer where the plain orbits take up to 65536 steps
} const kCycleSettings[] = {{1, 200},   {2, 200},     {3, 200},   {7, 200},
                            {100, 200}, {1000, 200},  {5000, 60}, {32767, 24},
                            {0, 20},    {-32768, 24}, {-2, 16},   {-1, 16}};

OrbitSettings cycle_settings(std::int16_t max_iterations, bool argument) {
  Parameters.bailout = 4;
  Parameters.max_iterations = max_iterations;
  Parameters.argument_coloring = argument ? 1 : 0;
  return current_orbit_settings();
}

TEST(CycleDetectionTest, OrbitsEndAsThePlainOrbitsInBothColourings) {
  // Also that the orbits above do find their cycles, early and late, and save the work.
  std::uint64_t early = 0, late = 0;
  for (const CycleSettings& cs : kCycleSettings) {
    const CycleOrbits o = cycle_orbits(cs.random_points);
    for (bool argument : {false, true}) {
      const OrbitSettings s = cycle_settings(cs.max_iterations, argument);
      for (std::size_t k = 0; k < o.z.size(); ++k) {
        const OrbitWork before = orbit_work();
        const ColourValue v = orbit_value(o.z[k], o.c[k], s);
        const OrbitWork after = orbit_work();
        const ColourValue plain = plain_orbit_value(o.z[k], o.c[k], s);
        EXPECT_TRUE(same_end(v, plain))
            << "orbit " << k << " N " << cs.max_iterations << " argument colouring " << argument;
        EXPECT_EQ(after.iterations - before.iterations, plain.iterations);
        const std::uint64_t steps = after.steps - before.steps;
        EXPECT_LE(steps, plain.iterations);
        if (steps < plain.iterations) {
          early += steps < 256;
          late += steps > 4096;
        }
      }
    }
  }
  EXPECT_GT(early, 100u);
  EXPECT_GT(late, 10u);
}

TEST(CycleDetectionTest, TheTurningSignOfZeroIsNoRepeat) {
  // p = 1: 0, -1, 0, -1 with the imaginary zero's sign turning every other time, a period
  // of 4 in bits, 2 by ==. At the bound 65535, z_65536 = (-1, -0), argument -pi: colour 126.
  const OrbitSettings s = cycle_settings(-1, true);
  const OrbitWork before = orbit_work();
  const ColourValue v = orbit_value({1, 0}, {-1, -0.0}, s);
  EXPECT_LT(orbit_work().steps - before.steps, 100u);
  EXPECT_EQ(v.kind, ColourValue::Kind::kArgument);
  EXPECT_EQ(v.iterations, 65536u);
  EXPECT_EQ(palette_index(v), 126);
}

class CycleLanesTest : public ::testing::TestWithParam<std::int64_t> {
 protected:
  void SetUp() override { use_orbit_lanes_target(GetParam()); }
  void TearDown() override { use_orbit_lanes_target(0); }
};

TEST_P(CycleLanesTest, LanesEndAsThePlainOrbits) {
  for (const CycleSettings& cs : kCycleSettings) {
    const CycleOrbits o = cycle_orbits(cs.random_points);
    for (bool argument : {false, true}) {
      const OrbitSettings s = cycle_settings(cs.max_iterations, argument);
      std::vector<ColourValue> lanes(o.z.size());
      const OrbitWork before = orbit_work();
      orbit_values(o.z.data(), o.c.data(), static_cast<int>(o.z.size()), lanes.data(), s);
      const OrbitWork after = orbit_work();
      std::uint64_t iterations = 0;
      long mismatches = 0;
      for (std::size_t k = 0; k < o.z.size(); ++k) {
        const ColourValue plain = plain_orbit_value(o.z[k], o.c[k], s);
        iterations += plain.iterations;
        if (!same_end(lanes[k], plain) && ++mismatches <= 3)
          ADD_FAILURE() << "orbit " << k << " N " << cs.max_iterations << " argument colouring "
                        << argument;
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_EQ(after.iterations - before.iterations, iterations);
      if (cs.max_iterations < 0) {
        EXPECT_LT((after.steps - before.steps) * 2, iterations);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, CycleLanesTest, ::testing::ValuesIn(orbit_lanes_targets()),
                         [](const ::testing::TestParamInfo<std::int64_t>& info) {
                           use_orbit_lanes_target(info.param);
                           std::string name = orbit_lanes_target();
                           use_orbit_lanes_target(0);
                           return name;
                         });

}  // namespace

// --- Interior traps ------------------------------------------------------------------------

namespace {

struct TrapCase {
  const char* where;
  double c_re, c_im;
  int period;  // of the cycle the trap is about
};

// Deep inside and close to the edges of the cardioid and the 2-cycles' bulb.
std::vector<TrapCase> trap_cases() {
  std::vector<TrapCase> cases;
  for (double r : {0.0, 0.3, 0.9, 0.99, 0.999, 0.9999}) {
    for (double t = 0.1; t < 2 * std::numbers::pi; t += 0.7) {
      const double mu_re = r * std::cos(t), mu_im = r * std::sin(t);
      cases.push_back({"cardioid", mu_re / 2 - (mu_re * mu_re - mu_im * mu_im) / 4,
                       mu_im / 2 - mu_re * mu_im / 2, 1});
      cases.push_back({"bulb", -1 + r / 4 * std::cos(t), r / 4 * std::sin(t), 2});
    }
  }
  return cases;
}

TEST(InteriorTrapTest, AnOrbitInTheTrapStaysInItAndNeverEscapes) {
  const OrbitSettings s = cycle_settings(100, false);
  for (const TrapCase& t : trap_cases()) {
    const Complex c{t.c_re, t.c_im};
    const zin::InteriorTrap trap = zin::interior_trap(c, s);
    ASSERT_GT(trap.limit, 0) << t.where << " " << t.c_re << " " << t.c_im;
    // The rim of the disk, where the rounding and the squares press the hardest, and its
    // centre: after a turn of the cycle each z is back inside, none escaped on the way.
    const double rim = std::sqrt(trap.limit) * (1 - 0x1p-30);
    for (int k = 0; k <= 64; ++k) {
      Complex z{trap.re, trap.im};
      if (k < 64) z.re += rim * std::cos(k * 0.098), z.im += rim * std::sin(k * 0.098);
      ASSERT_TRUE(zin::trapped(trap, z));
      for (int n = 0; n < t.period; ++n) {
        zin::step_exactly(z.re, z.im, c.re, c.im, z.re, z.im);
        ASSERT_FALSE(zin::escaped_exactly(s.test, z.re, z.im));
      }
      EXPECT_TRUE(zin::trapped(trap, z)) << t.where << " " << t.c_re << " " << t.c_im << " " << k;
    }
  }
}

TEST(InteriorTrapTest, SmallBailoutsEndAsThePlainOrbits) {
  // Traps must keep clear of the bailout: at 1 the cycles' disks run into it.
  const CycleOrbits o = cycle_orbits(40);
  for (std::int16_t bailout : {1, 2, 3}) {
    for (std::int16_t max_iterations : {200, 5000}) {
      OrbitSettings s = cycle_settings(max_iterations, false);
      Parameters.bailout = bailout;
      s = current_orbit_settings();
      std::vector<ColourValue> lanes(o.z.size());
      orbit_values(o.z.data(), o.c.data(), static_cast<int>(o.z.size()), lanes.data(), s);
      for (std::size_t k = 0; k < o.z.size(); ++k) {
        const ColourValue plain = plain_orbit_value(o.z[k], o.c[k], s);
        EXPECT_TRUE(same_end(orbit_value(o.z[k], o.c[k], s), plain))
            << "orbit " << k << " bailout " << bailout << " N " << max_iterations;
        EXPECT_TRUE(same_end(lanes[k], plain))
            << "lanes, orbit " << k << " bailout " << bailout << " N " << max_iterations;
      }
    }
  }
}

TEST(InteriorTrapTest, NoTrapWhereNoneCanHold) {
  const Complex inside{-0.1, 0.1};
  EXPECT_GT(zin::interior_trap(inside, cycle_settings(100, false)).limit, 0);
  // Argument colouring reads the z at the bound; a bailout at or below 0 escapes everything.
  EXPECT_EQ(zin::interior_trap(inside, cycle_settings(100, true)).limit, 0);
  Parameters.bailout = 0;
  OrbitSettings s = current_orbit_settings();
  EXPECT_EQ(zin::interior_trap(inside, s).limit, 0);
  // Outside both, on the cusp (multiplier 1), at the bulb's edge, and beyond the range.
  s = cycle_settings(100, false);
  for (Complex c :
       {Complex{0.3, 0}, Complex{0.25, 0}, Complex{-0.75, 0}, Complex{-1.25, 0}, Complex{-1.3, 0.1},
        Complex{-2, 0}, Complex{0.2, 0.6}, Complex{-3, 0}, Complex{NAN, 0}, Complex{INFINITY, 0}})
    EXPECT_EQ(zin::interior_trap(c, s).limit, 0) << c.re << " " << c.im;
  // A bailout of 1 leaves room only for the cycles well inside it.
  Parameters.bailout = 1;
  s = current_orbit_settings();
  EXPECT_GT(zin::interior_trap(inside, s).limit, 0);
  EXPECT_EQ(zin::interior_trap({-1, 0}, s).limit, 0);  // the 2-cycle 0, -1 touches |z| = 1
}

TEST(InteriorTrapTest, ATrapIsFoundOnlyAboutTheCycleThatAttracts) {
  const OrbitSettings s = cycle_settings(100, false);
  auto after = [](Complex c, int steps) {
    Complex z = {-c.re, -c.im};
    for (int n = 0; n < steps; ++n) zin::step(z.re, z.im, c.re, c.im, z.re, z.im);
    return z;
  };
  auto found = [&](Complex z, Complex c, std::uint32_t period) {
    return zin::cycle_trap(z, c, period, s).limit > 0;
  };
  // The rabbit's 3-cycle, about the point the orbit is near, for its period and multiples;
  // no period it does not have (a quadratic map attracts to one cycle only).
  const Complex rabbit{-0.1226, 0.7449};
  const Complex z = after(rabbit, 300);
  EXPECT_TRUE(zin::trapped(zin::cycle_trap(z, rabbit, 3, s), z));
  EXPECT_TRUE(found(z, rabbit, 6));
  for (std::uint32_t period : {0u, 1u, 2u, 4u, 5u, zin::kMaxTrapPeriod + 1}) {
    EXPECT_FALSE(found(z, rabbit, period)) << period;
  }
  EXPECT_EQ(zin::cycle_trap(z, rabbit, 3, cycle_settings(100, true)).limit, 0);
  // A cycle far from where the orbit is: the trap is still about the 3-cycle, not z.
  const Complex early = after(rabbit, 3);
  const zin::InteriorTrap trap = zin::cycle_trap(early, rabbit, 3, s);
  EXPECT_TRUE(trap.limit == 0 || zin::trapped(trap, z) || zin::trapped(trap, after(rabbit, 301)) ||
              zin::trapped(trap, after(rabbit, 302)));
  // The cusp creeps to 1/2 with multiplier 1; just outside it the orbit lingers there and
  // escapes thousands of steps later; fixed points that repel; beyond the range.
  EXPECT_FALSE(found(after({0.25, 0}, 5000), {0.25, 0}, 1));
  EXPECT_FALSE(found(after({0.2501, 0}, 200), {0.2501, 0}, 1));
  EXPECT_FALSE(found({2, 0}, {-2, 0}, 1));
  EXPECT_FALSE(found({-1, 0}, {-2, 0}, 1));
  EXPECT_FALSE(found({0, 0}, {NAN, 0}, 1));
  EXPECT_FALSE(found({NAN, 0}, {-0.1, 0}, 1));
}

}  // namespace
