#pragma once
// VGA-style 8-pixel-wide bitmap fonts from the system's console font packages, indexed by
// code page 437 code.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zin {

struct BitmapFont {
  int height = 0;                  // rows per glyph: 8, 14 or 16
  std::vector<std::uint8_t> rows;  // 256 glyphs of `height` rows, bit 7 the leftmost pixel
  const std::uint8_t* glyph(std::uint8_t code) const { return rows.data() + code * height; }
};

// The font of the given cell height, loaded once. A missing or unreadable font file prints
// one clear message naming it and ends the process.
const BitmapFont& vga_font(int height);

// Reads a PSF1 console font, gzip-compressed or plain. With `by_unicode` the glyphs are
// found for each code page 437 character through the font's Unicode table, a character the
// font lacks getting a hollow box; otherwise glyph i is code i. On failure `error` says why.
std::optional<BitmapFont> read_psf1_font(const char* path, bool by_unicode, std::string* error);

// read_psf1_font, or one message naming the file on standard error and exit status 1.
BitmapFont load_font_or_exit(const char* path, bool by_unicode);

}  // namespace zin
