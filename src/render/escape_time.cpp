#include "render/escape_time.h"

#include "main/parameters.h"
#include "main/truncation.h"
#include "platform/graphics.h"
#include "render/pixel_counts.h"

constinit thread_local Complex iteration_constant{};

namespace {
// The colour value of an orbit that ended at iteration i with z.
inline long double colour_value(bool escaped, std::uint32_t i, Complex z,
                                std::int16_t max_iterations) {
  if (Parameters.argument_coloring == 1) return argument(z) / 6.28;
  if (!escaped) return 0.0L;
  // With a bound of 0 every escape is on the first iteration, past the bound: the ratio
  // would divide by zero, so it is given the ratio 1, colour 1, as an escape past the bound.
  if (max_iterations == 0) return 1.0L;
  return static_cast<long double>(i) / max_iterations;
}
}  // namespace

long double escape_value(Complex z) {
  const Complex c = iteration_constant;
  const long double bailout = Parameters.bailout;
  const std::int16_t max_iterations = Parameters.max_iterations;
  // The bound is the 16-bit pattern of max_iterations, compared unsigned. The counter is
  // wider than 16 bits so that the bound 65535 (max_iterations -1) is passed and the loop ends.
  const std::uint32_t bound = static_cast<std::uint16_t>(max_iterations);
  std::uint32_t i = 0;
  bool escaped;
  do {
    ++i;
    z = z * z + c;
    escaped = !(modulus(z) < bailout);
  } while (!escaped && i <= bound);

  return colour_value(escaped, i, z, max_iterations);
}

void escape_values(const Complex* z, const Complex* c, int n, long double* values) {
  constexpr int kLanes = 4;
  const long double bailout = Parameters.bailout;
  const std::int16_t max_iterations = Parameters.max_iterations;
  const std::uint32_t bound = static_cast<std::uint16_t>(max_iterations);
  // A finished lane, and one not used, iterates 0 under 0, which stays 0 and costs nothing
  // special; only the lanes still active can end.
  double re[kLanes], im[kLanes], c_re[kLanes], c_im[kLanes];
  bool escaped[kLanes];
  std::uint32_t steps[kLanes];
  Complex last[kLanes];
  unsigned active = 0;
  for (int k = 0; k < kLanes; ++k) {
    const bool used = k < n;
    re[k] = used ? z[k].re : 0.0;
    im[k] = used ? z[k].im : 0.0;
    c_re[k] = used ? c[k].re : 0.0;
    c_im[k] = used ? c[k].im : 0.0;
    active |= used ? 1u << k : 0u;
  }
  std::uint32_t i = 0;
  while (active != 0) {
    ++i;
    for (int k = 0; k < kLanes; ++k) {
      const Complex w{re[k], im[k]};
      const Complex next = w * w + Complex{c_re[k], c_im[k]};
      re[k] = next.re;
      im[k] = next.im;
    }
    for (int k = 0; k < kLanes; ++k) {
      const bool out = !(modulus({re[k], im[k]}) < bailout);
      if ((out || i > bound) && (active >> k & 1u)) {
        escaped[k] = out;
        steps[k] = i;
        last[k] = {re[k], im[k]};
        active &= ~(1u << k);
        re[k] = im[k] = c_re[k] = c_im[k] = 0.0;
      }
    }
  }
  for (int k = 0; k < n; ++k)
    values[k] = colour_value(escaped[k], steps[k], last[k], max_iterations);
}

int palette_index(long double value) {
  int colour = truncate_to_int16(255.0f - value * 255.0f);
  if (colour > 255) colour &= 255;
  if (colour <= 0) colour = 1;
  return colour;
}

void evaluate_pixel(std::int16_t x, std::int16_t y) {
  const float fy = plane_y(y);
  const float fx = plane_x(x);
  iteration_constant = {-static_cast<double>(fx), -static_cast<double>(fy)};
  if (getpixel(x, y) != 0) return;
  count_iterated(x, y);
  putpixel(x, y, palette_index(escape_value({fx, fy})));
}
