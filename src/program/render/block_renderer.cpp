/*
 * Applies the block rules to a pixel source that computes a point and reads its colour back from
 * the screen; render_picture takes the parallel path instead.
 */
#include "program/render/block_renderer.h"

#include "pc/graphics.h"
#include "program/render/block_rules.h"
#include "program/render/escape_time.h"
#include "program/render/parallel_renderer.h"

namespace {
// The pixels as evaluate_pixel iterates them, one orbit at a time.
struct IteratedPixels {
  void evaluate(int x, int y) { evaluate_pixel_at(x, y); }
  unsigned get(int x, int y) { return getpixel(x, y); }
};
}  // namespace

void render_picture() { render_picture_parallel(); }

void render_picture_sequential() {
  IteratedPixels pixels;
  // The tiles share one pixel source, which keeps no state of its own.
  render_tiles([&](int x, int y, int size) { render_block_with(pixels, x, y, size); });
}

void render_block(std::int16_t x, std::int16_t y, std::int16_t s) {
  IteratedPixels pixels;
  render_block_with(pixels, x, y, s);
}
