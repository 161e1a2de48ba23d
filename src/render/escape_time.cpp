#include "render/escape_time.h"

#include "arith/orbit_step.h"
#include "main/parameters.h"
#include "platform/graphics.h"
#include "render/pixel_counts.h"

constinit thread_local Complex iteration_constant{};

namespace {
// The colour value of an orbit that ended at iteration i with z.
ColourValue colour_value(bool escaped, std::uint32_t i, Complex z, std::int16_t max_iterations) {
  ColourValue v;
  v.iterations = i;
  v.max_iterations = max_iterations;
  v.z = z;
  if (Parameters.argument_coloring == 1) {
    v.kind = ColourValue::Kind::kArgument;
  } else if (escaped) {
    v.kind = ColourValue::Kind::kRatio;
  }
  return v;
}
}  // namespace

ColourValue escape_value(Complex z) {
  const Complex c = iteration_constant;
  const zin::EscapeTest test = zin::escape_test(Parameters.bailout);
  const std::int16_t max_iterations = Parameters.max_iterations;
  // The bound is the 16-bit pattern of max_iterations, compared unsigned. The counter is
  // wider than 16 bits so that the bound 65535 (max_iterations -1) is passed and the loop ends.
  const std::uint32_t bound = static_cast<std::uint16_t>(max_iterations);
  std::uint32_t i = 0;
  bool escaped;
  do {
    ++i;
    zin::step(z.re, z.im, c.re, c.im, z.re, z.im);
    escaped = zin::escaped(test, z.re, z.im);
  } while (!escaped && i <= bound);
  return colour_value(escaped, i, z, max_iterations);
}

void escape_values(const Complex* z, const Complex* c, int n, ColourValue* values) {
  const Complex saved = iteration_constant;
  for (int k = 0; k < n; ++k) {
    iteration_constant = c[k];
    values[k] = escape_value(z[k]);
  }
  iteration_constant = saved;
}

void evaluate_pixel(std::int16_t x, std::int16_t y) {
  const float fy = plane_y(y);
  const float fx = plane_x(x);
  iteration_constant = {-static_cast<double>(fx), -static_cast<double>(fy)};
  if (getpixel(x, y) != 0) return;
  count_iterated(x, y);
  putpixel(x, y, palette_index(escape_value({fx, fy})));
}
