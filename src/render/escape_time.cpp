#include "render/escape_time.h"

#include <atomic>

#include "main/parameters.h"
#include "main/truncation.h"
#include "platform/graphics.h"
#include "render/block_renderer.h"

Complex iteration_constant{};

namespace {
// Relaxed: counts read for display and tests, safe to bump from worker threads.
std::atomic<std::uint64_t> iterated_pixels{0};
std::atomic<std::uint64_t> iterated_off_screen{0};

void count_iterated(std::int16_t x, std::int16_t y) {
  iterated_pixels.fetch_add(1, std::memory_order_relaxed);
  if (x < 0 || y < 0 || x > getmaxx() || y > getmaxy()) {
    iterated_off_screen.fetch_add(1, std::memory_order_relaxed);
  }
}
}  // namespace

std::uint64_t pixels_iterated() { return iterated_pixels.load(std::memory_order_relaxed); }
std::uint64_t screen_pixels_iterated() {
  const std::uint64_t off = iterated_off_screen.load(std::memory_order_relaxed);
  const std::uint64_t all = iterated_pixels.load(std::memory_order_relaxed);
  return all > off ? all - off : 0;  // read while workers draw, the two may be a bump apart
}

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

  if (Parameters.argument_coloring == 1) return argument(z) / 6.28;
  if (!escaped) return 0.0L;
  // With a bound of 0 every escape is on the first iteration, past the bound: the ratio
  // would divide by zero, so it is given the ratio 1, colour 1, as an escape past the bound.
  if (max_iterations == 0) return 1.0L;
  return static_cast<long double>(i) / max_iterations;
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
