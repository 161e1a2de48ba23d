#include "render/escape_time.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <numbers>

#include "graphics_fixture.h"
#include "main/parameters.h"
#include "render/complex.h"
#include "render/pixel_counts.h"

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
  EXPECT_EQ(modulus({3, 4}), 5.0L);
  // No overflow on the way: 2^2001 is far past double range.
  EXPECT_EQ(modulus({-std::ldexp(1.0, 1000), std::ldexp(1.0, 1000)}),
            std::ldexp(std::sqrt(2.0L), 1000));
}

TEST(ComplexTest, ArgumentOfZeroAndOfTheRealAxis) {
  const long double pi = std::numbers::pi_v<long double>;
  struct Case {
    Complex z;
    long double argument;
  } cases[] = {
      {{0.0, 0.0}, 0},  {{-0.0, 0.0}, 0},   {{0.0, -0.0}, 0},        {{-0.0, -0.0}, 0},
      {{2.5, 0.0}, 0},  {{2.5, -0.0}, 0},   {{-1.0, 0.0}, pi},       {{-1.0, -0.0}, -pi},
      {{0, 3}, pi / 2}, {{0, -3}, -pi / 2}, {{-1, -1}, -3 * pi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(argument(c.z), c.argument, 1e-18L) << c.z.re << "," << c.z.im;
  }
}

// --- Colour value to palette index ---------------------------------------------------------

TEST(PaletteIndexTest, EscapeColoursForOneHundredIterations) {
  struct Case {
    int escape_iteration;  // 0: no escape
    int colour;
  } cases[] = {{1, 252}, {2, 249}, {3, 247}, {20, 204}, {50, 127},
               {99, 2},  {100, 1}, {101, 1}, {0, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(palette_index(static_cast<long double>(c.escape_iteration) / 100), c.colour)
        << "escape at " << c.escape_iteration;
  }
}

TEST(PaletteIndexTest, ExtendedEvaluationLandsOnTheIntegerFormula) {
  // max(1, floor(255 (N - i) / N)) for i <= N, and 1 for i = N + 1. Plain double ratios miss
  // it (N = 5, i = 1 gives 203 instead of 204).
  for (int n : {1, 2, 3, 5, 7, 10, 100, 255, 256, 1000, 4095, 32767}) {
    for (int i = 1; i <= n + 1; ++i) {
      const int expected = i <= n ? std::max(1, 255 * (n - i) / n) : 1;
      const int got = palette_index(static_cast<long double>(i) / n);
      if (got != expected) FAIL() << "N " << n << " i " << i << ": " << got;
    }
  }
}

TEST(PaletteIndexTest, ArgumentColoursWrapAndClamp) {
  const long double pi = std::numbers::pi_v<long double>;
  const long double inf = INFINITY;
  struct Case {
    long double value;
    int colour;
  } cases[] = {
      {pi / 6.28, 127},        // argument pi: 127.43
      {-pi / 6.28, 126},       // argument -pi: 382.56 wraps to 126
      {0.0L, 255},             // positive real axis
      {-0.0246L / 6.28, 255},  // 255.99: the last argument still 255
      {-1.5L / 255, 1},        // 256.5: 256 wraps to 0, then 1
      {-2.5L / 255, 1},        // 257.5: 257 wraps to 1
      {-1, 254},               // 510 & 255
      {-256, 1},               // 65535: its low 16 bits are -1
      {-300, 211},             // 76755: low 16 bits 11219, then & 255
      {NAN, 1},
      {inf, 1},
      {-inf, 1},
      {1e30L, 1},  // far past int32: low 16 bits of the exact integer, 0
      {-1e30L, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(palette_index(c.value), c.colour) << static_cast<double>(c.value);
  }
}

// --- The kernel -----------------------------------------------------------------------------

// As evaluate_pixel calls it: c = -p, z0 = p.
long double escape_from(double re, double im) {
  iteration_constant = {-re, -im};
  return escape_value({re, im});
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
  EXPECT_NEAR(static_cast<double>(modulus(z1)), 3.9832, 5e-5);
  EXPECT_NEAR(static_cast<double>(modulus(z1 * z1 + c)), 14.573, 5e-4);
}

TEST_F(KernelTest, EscapeRatioCountsUpToOnePastTheBound) {
  // Pixel (0, 0) escapes at iteration 2, pixel (0, 99) at 3; N + 1 iterations are made.
  struct Case {
    int y;
    std::int16_t max_iterations;
    long double value;
    int colour;
  } cases[] = {{0, 100, 2.0L / 100, 249}, {0, 2, 1.0L, 1},  {0, 1, 2.0L, 1},
               {99, 3, 1.0L, 1},          {99, 2, 1.5L, 1}, {99, 1, 0.0L, 255},
               {99, -3, 3.0L / -3, 254}};  // a negative N is a large unsigned bound
  for (const Case& c : cases) {
    Parameters.max_iterations = c.max_iterations;
    const long double v = escape_from(plane_x(0), plane_y(static_cast<std::int16_t>(c.y)));
    EXPECT_EQ(v, c.value) << "y " << c.y << " N " << c.max_iterations;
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
      EXPECT_EQ(escape_from(1.0, 0.0), 1.0L / n) << bailout << " " << n;  // z1 = 0 escapes
      EXPECT_EQ(escape_from(0.25, -0.5), 1.0L / n);
    }
    Parameters.max_iterations = 100;
    Parameters.argument_coloring = 1;
    const Complex z1 = Complex{0.25, -0.5} * Complex{0.25, -0.5} + Complex{-0.25, 0.5};
    EXPECT_EQ(escape_from(0.25, -0.5), argument(z1) / 6.28);
    Parameters.argument_coloring = 0;
  }
}

TEST_F(KernelTest, ZeroBoundWithAFirstIterationEscapeIsColourOneWithoutFloatingPointFaults) {
  Parameters.max_iterations = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(escape_from(3.0, 0.0), 1.0L);  // z1 = 6: escaped past the bound of 0
  EXPECT_EQ(evaluate(0, 0), 255u);         // the corner does not escape at once: 0.0
  Parameters.bailout = 0;
  EXPECT_EQ(evaluate(1, 0), 1u);
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW), 0);
}

TEST_F(KernelTest, OrbitsNearTheBoundaryFollowTheExtendedArithmetic) {
  // Seahorse valley at 1024 x 768, 2000 iterations. Plain double arithmetic escapes these
  // at 527, 722 and 1078 (colours 187, 162, 117).
  Parameters.x_start = 0x1.7bfa48p-1f;
  Parameters.y_start = -0x1.10489p-3f;
  Parameters.x_step = 0x1.8999b2p-19f;
  Parameters.y_step = 0x1.89ba8ap-19f;
  Parameters.max_iterations = 2000;
  struct Case {
    std::int16_t x, y;
    int escape_iteration, colour;
  } cases[] = {{858, 1, 881, 142}, {911, 11, 342, 211}, {760, 13, 759, 158}};
  for (const Case& c : cases) {
    const long double v = escape_from(plane_x(c.x), plane_y(c.y));
    EXPECT_EQ(v, c.escape_iteration / 2000.0L) << c.x << "," << c.y;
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

}  // namespace

namespace {

// --- Four orbits interleaved ---------------------------------------------------------------

TEST_F(KernelTest, InterleavedOrbitsEqualOneAtATime) {
  // Lanes that end at different iterations, by escape or at the bound, under each colouring
  // and the unusual bounds and bailouts; each lane's value must be escape_value's exactly.
  struct Settings {
    std::int16_t bailout, max_iterations;
  } settings[] = {{4, 100}, {4, 2000}, {2, 7}, {4, 0}, {0, 100}, {-3, 5}, {4, -1}, {4, -3}};
  // Seahorse valley (escapes after hundreds of iterations), the standard view's corner (at
  // 2), the real-axis fixed points (never), and points that escape at once with bailout 4.
  const Complex points[] = {{0.7436, -0.1318}, {0.74364, -0.13182}, {-0.8, -1.5}, {1.0, 0.0},
                            {2.0, 0.0},        {0.7436, 0.1318},    {-0.8, 1.5},  {3.0, 1.0},
                            {0.25, 0.0},       {0.0, 0.0},          {0.7, -0.3},  {-0.5, -0.9}};
  constexpr int kPoints = sizeof points / sizeof points[0];
  for (const Settings& s : settings) {
    for (std::int16_t coloring : {0, 1}) {
      Parameters.bailout = s.bailout;
      Parameters.max_iterations = s.max_iterations;
      Parameters.argument_coloring = coloring;
      long double one[kPoints];
      for (int k = 0; k < kPoints; ++k) one[k] = escape_from(points[k].re, points[k].im);
      for (int n = 1; n <= 4; ++n) {
        for (int first = 0; first + n <= kPoints; first += n) {
          Complex c[4];
          for (int k = 0; k < n; ++k) c[k] = {-points[first + k].re, -points[first + k].im};
          long double values[4];
          escape_values(&points[first], c, n, values);
          for (int k = 0; k < n; ++k) {
            EXPECT_EQ(values[k], one[first + k])
                << "point " << first + k << " of " << n << " lanes, bailout " << s.bailout << ", N "
                << s.max_iterations << ", argument colouring " << coloring;
          }
        }
      }
    }
  }
}

}  // namespace
