#include "program/render/block_renderer.h"

#include "pc/console.h"
#include "pc/graphics.h"
#include "program/parameters.h"
#include "program/render/block_rules.h"
#include "program/render/escape_time.h"
#include "program/render/parallel_renderer.h"
#include "program/render/pixel_counts.h"

#ifdef ZIN_NO_THREADS
constexpr bool kThreads = false;  // a build without threads: the web page's fallback
#else
constexpr bool kThreads = true;
#endif

void render_picture() {
  const int step = tile_step(Parameters.quickdraw != 0);
  const long tiles =
      static_cast<long>((getmaxx() + step - 1) / step) * ((getmaxy() + step - 1) / step);
  // A single tile leaves nothing to share out. Even on one core the workers' stream of orbits
  // keeps the SIMD lanes busy. A replayed session that times a key by the kbhit calls needs
  // the one-thread order of asking.
  if (kThreads && tiles > 1 && !key_polls_counted()) {
    render_picture_parallel();
  } else {
    render_picture_sequential();
  }
}

void render_picture_sequential() {
  const bool quick = Parameters.quickdraw != 0;
  const int step = tile_step(quick);
  const std::int16_t size = tile_size(quick);
  const int max_x = getmaxx();
  const int max_y = getmaxy();
  for (int x = 0; x < max_x; x += step) {
    for (int y = 0; y < max_y && !kbhit(); y += step) {
      render_block(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), size);
    }
    if (kbhit()) return;
  }
}

void render_block(std::int16_t x, std::int16_t y, std::int16_t s) {
  if (kbhit()) return;  // the key stays for the zoom box
  const auto right = static_cast<std::int16_t>(x + s);
  const auto bottom = static_cast<std::int16_t>(y + s);
  evaluate_pixel(x, y);
  evaluate_pixel(right, y);
  evaluate_pixel(x, bottom);
  evaluate_pixel(right, bottom);
  if (s == 1) return;

  const std::optional<unsigned> agreed = matching_corners(x, y, right, bottom);
  const unsigned a = agreed.value_or(0);
  bool uniform = agreed.has_value();
  if (uniform && s == 31) {
    // Four matching corners can still miss a small feature inside a large tile.
    const auto cx = static_cast<std::int16_t>(x + 16);
    const auto cy = static_cast<std::int16_t>(y + 16);
    evaluate_pixel(cx, cy);
    uniform = getpixel(cx, cy) == a;
  }
  if (uniform) {
    if (Parameters.boxdraw == 1) {
      setcolor(static_cast<int>(a));
      rectangle(x, y, right, bottom);
    } else {
      setfillstyle(SOLID_FILL, static_cast<int>(a));
      bar(x, y, right, bottom);
    }
    return;
  }

  const auto split = block_split(s);
  if (!split) return;
  const std::int16_t child = split->child;
  const auto mid_x = static_cast<std::int16_t>(x + split->offset);
  const auto mid_y = static_cast<std::int16_t>(y + split->offset);
  render_block(x, y, child);
  render_block(mid_x, y, child);
  render_block(x, mid_y, child);
  render_block(mid_x, mid_y, child);
}
