#pragma once
// The block renderer's rules, written once for every renderer that runs them: the tiles and
// how a block splits, and the one-thread walk itself (the tiles in order, a key asked for
// before every block), over pixels that a renderer evaluates in its own way.
//
// Coordinates are ints: a block may reach past 32767 on the largest screens, where 16-bit
// sums would wrap to the left edge and fill across the screen; past the edge it draws
// nothing, as anywhere else off the screen.
#include <cstdint>
#include <optional>

#include "pc/console.h"
#include "pc/graphics.h"
#include "program/parameters.h"

// The colour of the four corners when they all agree.
inline std::optional<unsigned> matching_corners(int x, int y, int right, int bottom) {
  const unsigned a = getpixel(x, y);
  const unsigned b = getpixel(right, y);
  const unsigned c = getpixel(x, bottom);
  const unsigned d = getpixel(right, bottom);
  if (a == b && c == d && a == c) return a;
  return std::nullopt;
}

// The picture's tiles: 32-pixel blocks (size 31) side by side with quickdraw, else 16-pixel
// blocks (size 15) laid 15 apart, so that neighbouring tiles share an edge.
constexpr int tile_step(bool quickdraw) { return quickdraw ? 32 : 15; }
constexpr int tile_size(bool quickdraw) { return quickdraw ? 31 : 15; }

struct BlockSplit {
  int child;
  int offset;
};

// Only the sizes 31, 15, 7 and 3 split; any other block is left as it is.
constexpr std::optional<BlockSplit> block_split(int s) {
  switch (s) {
    case 31:
      return BlockSplit{15, 16};
    case 15:
      return BlockSplit{7, 8};
    case 7:
      return BlockSplit{3, 4};
    case 3:
      return BlockSplit{1, 2};
    default:
      return std::nullopt;
  }
}

// One block, drawn as the one-thread renderer draws it. `pixels.evaluate(x, y)` is
// evaluate_pixel, `pixels.get(x, y)` getpixel; fills and outlines go to the library.
template <class Pixels>
void render_block_with(Pixels& pixels, int x, int y, int s) {
  if (kbhit()) return;  // the key stays for the zoom box
  const int right = x + s, bottom = y + s;
  pixels.evaluate(x, y);
  pixels.evaluate(right, y);
  pixels.evaluate(x, bottom);
  pixels.evaluate(right, bottom);
  if (s == 1) return;

  const unsigned a = pixels.get(x, y), b = pixels.get(right, y);
  const unsigned c = pixels.get(x, bottom), d = pixels.get(right, bottom);
  bool uniform = a == b && c == d && a == c;
  if (uniform && s == 31) {
    // Four matching corners can still miss a small feature inside a large tile.
    pixels.evaluate(x + 16, y + 16);
    uniform = pixels.get(x + 16, y + 16) == a;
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
  const int mid_x = x + split->offset, mid_y = y + split->offset;
  render_block_with(pixels, x, y, split->child);
  render_block_with(pixels, mid_x, y, split->child);
  render_block_with(pixels, x, mid_y, split->child);
  render_block_with(pixels, mid_x, mid_y, split->child);
}

// The picture's tiles column by column, each top to bottom, while no key is pending (asked
// before each tile and after each column): `tile(x, y, size)` draws one.
template <class DrawTile>
void render_tiles(DrawTile&& tile) {
  const bool quick = Parameters.quickdraw != 0;
  const int step = tile_step(quick);
  const int size = tile_size(quick);
  const int max_x = getmaxx();
  const int max_y = getmaxy();
  for (int x = 0; x < max_x; x += step) {
    for (int y = 0; y < max_y && !kbhit(); y += step) tile(x, y, size);
    if (kbhit()) return;
  }
}
