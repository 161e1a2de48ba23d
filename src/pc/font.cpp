/*
 * Turns PSF1 font data into 256 glyph bitmaps indexed by code page 437 code. parse_psf1_font
 * checks the header and size, then either copies glyphs in file order or finds each through the
 * character map that unicode_table builds from the data behind the bitmaps. vga_font keeps one
 * parsed copy of each built-in font, and built_in_font ends the program if one does not parse to
 * the expected height.
 */
#include "pc/font.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/messages.h"
#include "pc/cp437.h"
#include "pc/private/embedded_fonts.h"

namespace zin {
namespace {

// Glyph i's characters; sequences (after 0xFFFE) are not single characters and are skipped.
std::map<char32_t, int> unicode_table(std::string_view data, std::size_t pos, int glyphs) {
  std::map<char32_t, int> table;
  for (int glyph = 0; glyph < glyphs && pos + 1 < data.size(); ++glyph) {
    bool in_sequence = false;
    while (pos + 1 < data.size()) {
      // Entries are 16 bits, low byte first: bytes 0x41 0x00 give 0x0041.
      const unsigned value =
          static_cast<unsigned char>(data[pos]) | static_cast<unsigned char>(data[pos + 1]) << 8;
      pos += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) in_sequence = true;
      // emplace keeps the first glyph listed for a character; later glyphs claiming it are
      // ignored.
      if (!in_sequence) table.emplace(value, glyph);
    }
  }
  return table;
}

}  // namespace

std::optional<BitmapFont> parse_psf1_font(std::string_view data, bool by_unicode,
                                          std::string* error) {
  // Stands in for a null error, so the failure paths below can write the message unconditionally.
  std::string ignored;
  if (error == nullptr) error = &ignored;
  if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0x36 ||
      static_cast<unsigned char>(data[1]) != 0x04) {
    *error = "not a PSF1 font";
    return std::nullopt;
  }
  const unsigned mode = static_cast<unsigned char>(data[2]);
  const int height = static_cast<unsigned char>(data[3]);
  const int glyphs = (mode & 1) != 0 ? 512 : 256;
  const std::size_t glyph_bytes = static_cast<std::size_t>(glyphs) * height;
  // With 256 glyphs of 16 rows the bitmaps take 4096 bytes, so at least 4100 are needed. This
  // check keeps every later glyph copy inside data.
  if (height == 0 || data.size() < 4 + glyph_bytes) {
    *error = "truncated PSF1 font";
    return std::nullopt;
  }
  if (by_unicode && (mode & 6) == 0) {
    *error = "PSF1 font without a Unicode table";
    return std::nullopt;
  }

  BitmapFont font;
  font.height = height;
  font.rows.assign(256 * static_cast<std::size_t>(height), 0);
  const auto source = [&](int glyph) { return data.data() + 4 + glyph * height; };
  if (!by_unicode) {
    // Only the first 256 glyphs are taken, even from a font that holds 512.
    for (int code = 0; code < 256; ++code) {
      std::copy(source(code), source(code) + height, font.rows.begin() + code * height);
    }
    return font;
  }
  const auto table = unicode_table(data, 4 + glyph_bytes, glyphs);
  for (int code = 1; code < 256; ++code) {  // code 0 stays blank
    std::uint8_t* rows = font.rows.data() + code * height;
    auto found = table.find(cp437_to_unicode(static_cast<std::uint8_t>(code)));
    // Some fonts file the two pointers under their other Unicode names.
    if (found == table.end() && code == 0x10) found = table.find(0x25B6);
    if (found == table.end() && code == 0x11) found = table.find(0x25C0);
    if (found != table.end()) {
      std::copy(source(found->second), source(found->second) + height, rows);
      continue;
    }
    // At height 8, rows 1 and 6 become 0x7E and rows 2 to 5 become 0x42, leaving a one-pixel blank
    // margin around the box.
    for (int y = 1; y + 1 < height; ++y) rows[y] = y == 1 || y + 2 == height ? 0x7E : 0x42;
  }
  return font;
}

namespace {

// The built-in fonts are checked by the tests; a failure here is a broken build.
BitmapFont built_in_font(const embedded_fonts::EmbeddedFont& source, bool by_unicode, int height) {
  std::string error;
  auto font = parse_psf1_font(source.data(), by_unicode, &error);
  if (!font || font->height != height) {
    std::fprintf(stderr, "%s: built-in %d-line font: %s\n", zin::message_name(), height,
                 font ? "wrong height" : error.c_str());
    std::abort();
  }
  return std::move(*font);
}

}  // namespace

const BitmapFont& vga_font(int height) {
  // console-data's 8x16 font is in code page 437 order; the 8- and 14-line fonts come from
  // console-setup-linux and are found through Unicode.
  if (height == 8) {
    // A function-local static is initialised once, on the first request for this height, even if
    // several threads ask together; the returned reference stays good until the program exits.
    static const BitmapFont font = built_in_font(embedded_fonts::kVga8, true, 8);
    return font;
  }
  if (height == 14) {
    static const BitmapFont font = built_in_font(embedded_fonts::kVga14, true, 14);
    return font;
  }
  static const BitmapFont font = built_in_font(embedded_fonts::kVga16, false, 16);
  return font;
}

}  // namespace zin
