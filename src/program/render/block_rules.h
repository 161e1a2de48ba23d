#pragma once
// What both renderers decide about a block from its drawn corners: whether they agree, and
// how a block that is not uniform splits into four children.
#include <cstdint>
#include <optional>

#include "pc/graphics.h"

// The colour of the four corners when they all agree.
inline std::optional<unsigned> matching_corners(std::int16_t x, std::int16_t y, std::int16_t right,
                                                std::int16_t bottom) {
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
constexpr std::int16_t tile_size(bool quickdraw) { return quickdraw ? 31 : 15; }

struct BlockSplit {
  std::int16_t child;
  std::int16_t offset;
};

// Only the sizes 31, 15, 7 and 3 split; any other block is left as it is.
constexpr std::optional<BlockSplit> block_split(std::int16_t s) {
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
