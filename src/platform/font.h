#pragma once
// VGA-style 8-pixel-wide bitmap fonts from the system's console font packages, indexed by
// code page 437 code.
#include <cstdint>
#include <vector>

namespace zin {

struct BitmapFont {
  int height = 0;                   // rows per glyph: 8, 14 or 16
  std::vector<std::uint8_t> rows;   // 256 glyphs of `height` rows, bit 7 the leftmost pixel
  const std::uint8_t* glyph(std::uint8_t code) const { return rows.data() + code * height; }
};

// The font of the given cell height, loaded once. A missing or unreadable font file prints
// one clear message naming it and ends the process.
const BitmapFont& vga_font(int height);

}  // namespace zin
