/*
 * Turns a pixel into its point, iterates from there with minus that point as the constant, and
 * plots the palette index; settings are reread from Parameters for each value or batch.
 */
#include "program/render/escape_time.h"

#include <algorithm>

#include "pc/graphics.h"
#include "program/parameters.h"
#include "program/render/orbit.h"
#include "program/render/pixel_counts.h"

constinit thread_local Complex iteration_constant{};

OrbitSettings current_orbit_settings() {
  OrbitSettings s;
  s.test = zin::escape_test(Parameters.bailout);
  s.max_iterations = Parameters.max_iterations;
  // The unsigned 16-bit step keeps a negative limit from sign-extending: -1 becomes 65535, not
  // 4294967295.
  s.bound = static_cast<std::uint16_t>(s.max_iterations);
  s.argument_coloring = Parameters.argument_coloring == 1;
  // A point within a hair of the bailout counts as reaching it.
  if (!s.argument_coloring && Parameters.bailout > 0)
    s.trap_reach = std::min(2.0, static_cast<double>(Parameters.bailout)) * (1 - 0x1p-30);
  return s;
}

ColourValue escape_value(Complex z) {
  return orbit_value(z, iteration_constant, current_orbit_settings());
}

void escape_values(const Complex* z, const Complex* c, int n, ColourValue* values) {
  orbit_values(z, c, n, values, current_orbit_settings());
}

void evaluate_pixel(std::int16_t x, std::int16_t y) { evaluate_pixel_at(x, y); }

void evaluate_pixel_at(int x, int y) {
  const float fy = zin::float_of_extended_sum(Parameters.y_start, y, Parameters.y_step);
  const float fx = zin::float_of_extended_sum(Parameters.x_start, x, Parameters.x_step);
  // Negated from the same rounded floats that start the orbit, so the two match exactly; set
  // before the early return, so a skipped pixel changes it too.
  iteration_constant = {-static_cast<double>(fx), -static_cast<double>(fy)};
  if (getpixel(x, y) != 0) return;
  count_iterated(x, y);
  putpixel(x, y, palette_index(escape_value({fx, fy})));
}
