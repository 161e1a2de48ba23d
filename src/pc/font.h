#pragma once
// VGA-style 8-pixel-wide bitmap fonts, indexed by code page 437 code. The program's own are
// built into it from Debian's console font packages, so no font file is read at run time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zin {

struct BitmapFont {
  int height = 0;                  // rows per glyph: 8, 14 or 16
  std::vector<std::uint8_t> rows;  // 256 glyphs of `height` rows, bit 7 the leftmost pixel
  const std::uint8_t* glyph(std::uint8_t code) const { return rows.data() + code * height; }
};

// The built-in font of the given cell height (8, 14, otherwise 16), parsed once.
const BitmapFont& vga_font(int height);

// Parses a PSF1 console font (uncompressed). With `by_unicode` the glyphs are found for each
// code page 437 character through the font's Unicode table, a character the font lacks
// getting a hollow box; otherwise glyph i is code i. On failure `error` says why.
std::optional<BitmapFont> parse_psf1_font(std::string_view data, bool by_unicode,
                                          std::string* error);

}  // namespace zin
