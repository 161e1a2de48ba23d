/*
 * Renders the picture through one shared surface, the screen itself: a pixel of colour 0 is one
 * not yet computed. The tiling loop hands tiles to a recursive block routine, which has its
 * corners evaluated, fills the block when they agree and otherwise descends into four children.
 * Corner evaluation packs the uncoloured pixels into lanes, iterates them together, and turns each
 * result into a colour value and then a palette index. That index is at least 1, so a computed
 * pixel is not computed again.
 */
#pragma once
// The kernel as it was before the exact double arithmetic: four orbits interleaved on the
// x87 (long double, where it is the 80-bit format), and the depth-first block renderer on
// one core evaluating each block's corners four at a time. The baseline of the benchmark.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "pc/graphics.h"
#include "program/parameters.h"
#include "program/render/block_rules.h"
#include "program/render/complex.h"

#if LDBL_MANT_DIG == 64
// Defined only where the x87 namespace exists, so code that uses the namespace has to test this
// macro first.
#define ZIN_BENCH_X87 1

namespace x87 {

// Colour value as the old kernel returned it.
inline long double colour_value(bool escaped, std::uint32_t i, double re, double im) {
  if (Parameters.argument_coloring == 1) {
    // Without this test a negative zero in re would make atan2 return plus or minus pi instead of
    // 0.
    if (re == 0 && im == 0) return 0.0L;
    return std::atan2(static_cast<long double>(im), static_cast<long double>(re)) / 6.28;
  }
  if (!escaped) return 0.0L;
  // Guards the division below; the value 1 ends up as palette index 1.
  if (Parameters.max_iterations == 0) return 1.0L;
  return static_cast<long double>(i) / Parameters.max_iterations;
}

// Maps 0 to 255 and 1 to 1, with larger values giving smaller indices: 25 steps of 100 give 0.25,
// so v is 191.25 and the index 191. The result lies in 1..255.
inline int palette_index(long double value) {
  const long double v = 255.0f - value * 255.0f;
  int colour = 0;
  // A NaN or a value outside the int32 range fails this test and leaves colour at 0, which becomes
  // 1 below; converting it directly would be undefined.
  if (v > -2147483649.0L && v < 2147483648.0L)
    colour = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(v)));
  // Negative angles land here: a value of -0.25 gives 318, which wraps to 62. The wrap must
  // precede the clamp, since 512 wraps to 0 and still has to become 1.
  if (colour > 255) colour &= 255;
  if (colour <= 0) colour = 1;
  return colour;
}

// Up to four orbits z0 = p, c = -p, iterated together until each has ended.
inline void escape_values(const Complex* p, int n, long double* values) {
  constexpr int kLanes = 4;
  const long double bailout = Parameters.bailout;
  const std::uint32_t bound = static_cast<std::uint16_t>(Parameters.max_iterations);
  double re[kLanes], im[kLanes], c_re[kLanes], c_im[kLanes];
  bool escaped[kLanes] = {};
  std::uint32_t steps[kLanes] = {};
  double last_re[kLanes] = {}, last_im[kLanes] = {};
  unsigned active = 0;
  for (int k = 0; k < kLanes; ++k) {
    const bool used = k < n;
    re[k] = used ? p[k].re : 0.0;
    im[k] = used ? p[k].im : 0.0;
    c_re[k] = -re[k];
    c_im[k] = -im[k];
    active |= used ? 1u << k : 0u;
  }
  std::uint32_t i = 0;
  while (active != 0) {
    ++i;
    for (int k = 0; k < kLanes; ++k) {
      const long double x =
          static_cast<long double>(re[k]) * re[k] - static_cast<long double>(im[k]) * im[k];
      const long double y =
          static_cast<long double>(im[k]) * re[k] + static_cast<long double>(re[k]) * im[k];
      // The square is rounded to double before c is added and the sum is rounded again; merging
      // the two roundings could change the low bits and so the step count.
      re[k] = static_cast<double>(static_cast<long double>(static_cast<double>(x)) + c_re[k]);
      im[k] = static_cast<double>(static_cast<long double>(static_cast<double>(y)) + c_im[k]);
    }
    for (int k = 0; k < kLanes; ++k) {
      // Written as a negated "less than" so that a NaN magnitude counts as escaped.
      const bool out = !(std::sqrt(static_cast<long double>(re[k]) * re[k] +
                                   static_cast<long double>(im[k]) * im[k]) < bailout);
      // The limit ends the remaining lanes at step bound + 1, so the loop terminates; a lane that
      // passes the bailout on that same step still counts as escaped.
      if ((out || i > bound) && (active >> k & 1u)) {
        escaped[k] = out;
        steps[k] = i;
        last_re[k] = re[k];
        last_im[k] = im[k];
        active &= ~(1u << k);
        // A finished lane is still iterated with the others; at zero it stays zero instead of
        // growing to infinity. Its last point has to be saved first.
        re[k] = im[k] = c_re[k] = c_im[k] = 0.0;
      }
    }
  }
  for (int k = 0; k < n; ++k)
    values[k] = colour_value(escaped[k], steps[k], last_re[k], last_im[k]);
}

inline void evaluate_pixels(const std::int16_t (*pixels)[2], int n) {
  Complex p[4];
  // Maps a lane back to its pixel: if pixels 0 and 2 are already coloured, lanes 0 and 1 hold
  // pixels 1 and 3.
  int lane_pixel[4];
  int lanes = 0;
  for (int k = 0; k < n; ++k) {
    if (getpixel(pixels[k][0], pixels[k][1]) != 0) continue;
    p[lanes] = {plane_x(pixels[k][0]), plane_y(pixels[k][1])};
    lane_pixel[lanes++] = k;
  }
  if (lanes == 0) return;
  long double values[4];
  escape_values(p, lanes, values);
  for (int j = 0; j < lanes; ++j)
    putpixel(pixels[lane_pixel[j]][0], pixels[lane_pixel[j]][1], palette_index(values[j]));
}

inline void draw_block(std::int16_t x, std::int16_t y, std::int16_t s) {
  const auto right = static_cast<std::int16_t>(x + s);
  const auto bottom = static_cast<std::int16_t>(y + s);
  const std::int16_t corners[4][2] = {{x, y}, {right, y}, {x, bottom}, {right, bottom}};
  evaluate_pixels(corners, 4);
  // At size 1 the four corners are the whole block.
  if (s == 1) return;
  const std::optional<unsigned> agreed = matching_corners(x, y, right, bottom);
  bool uniform = agreed.has_value();
  // Matching corners alone do not settle a block of size 31; its centre, (16, 16) for a block at
  // the origin, must have the same colour too.
  if (uniform && s == 31) {
    const std::int16_t centre[1][2] = {
        {static_cast<std::int16_t>(x + 16), static_cast<std::int16_t>(y + 16)}};
    evaluate_pixels(centre, 1);
    uniform = getpixel(centre[0][0], centre[0][1]) == *agreed;
  }
  if (uniform) {
    setfillstyle(SOLID_FILL, static_cast<int>(*agreed));
    bar(x, y, right, bottom);
    return;
  }
  const auto split = block_split(s);
  if (!split) return;
  const auto mid_x = static_cast<std::int16_t>(x + split->offset);
  const auto mid_y = static_cast<std::int16_t>(y + split->offset);
  draw_block(x, y, split->child);
  draw_block(mid_x, y, split->child);
  draw_block(x, mid_y, split->child);
  draw_block(mid_x, mid_y, split->child);
}

// The whole picture on this thread (quickdraw tiling).
inline void render_picture() {
  for (int x = 0; x < getmaxx(); x += tile_step(true))
    for (int y = 0; y < getmaxy(); y += tile_step(true))
      draw_block(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), tile_size(true));
}

}  // namespace x87
#endif
