/*
 * Turns PSF1 console fonts into 256 glyphs in code page 437 order. A request for a cell height
 * picks a file, whose unpacked bytes are parsed and whose glyph height is then checked; each font
 * stays in a function-local static. Glyphs are copied by position, or through a map built from the
 * Unicode table that follows the bitmaps. The parser returns its errors as text, and the loaders
 * above it print them and exit.
 */
#include "platform/font.h"

#ifdef ZIN_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/cp437.h"

namespace zin {
namespace {

// Tested after each chunk, so reading stops at most 8192 bytes past this and the file is refused.
constexpr std::size_t kMaxFontBytes = 1 << 20;

#ifdef ZIN_HAVE_ZLIB
bool read_all(const char* path, std::string& data, std::string* error) {
  // gzopen also reads files that are not compressed, passing their bytes through.
  gzFile file = gzopen(path, "rb");
  if (file == nullptr) {
    *error = "cannot open it";
    return false;
  }
  char chunk[8192];
  int got;
  while ((got = gzread(file, chunk, sizeof chunk)) > 0) {
    data.append(chunk, static_cast<std::size_t>(got));
    if (data.size() > kMaxFontBytes) break;
  }
  // gzread gives 0 at the end and a negative count on an error; leaving the loop early keeps it
  // positive.
  const bool ok = got == 0 && data.size() <= kMaxFontBytes;
  gzclose(file);
  if (!ok) *error = "cannot read it";
  return ok;
}
#else
// Without zlib (the web build) the fonts are embedded unpacked.
bool read_all(const char* path, std::string& data, std::string* error) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    *error = "cannot open it";
    return false;
  }
  char chunk[8192];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    data.append(chunk, got);
    if (data.size() > kMaxFontBytes) break;
  }
  // fread returns 0 both at the end and on an error, so ferror has to tell them apart before the
  // file is closed.
  const bool ok = std::ferror(file) == 0 && data.size() <= kMaxFontBytes;
  std::fclose(file);
  if (!ok) *error = "cannot read it";
  return ok;
}
#endif

// Glyph i's characters; sequences (after 0xFFFE) are not single characters and are skipped.
std::map<char32_t, int> unicode_table(const std::string& data, std::size_t pos, int glyphs) {
  std::map<char32_t, int> table;
  for (int glyph = 0; glyph < glyphs && pos + 1 < data.size(); ++glyph) {
    bool in_sequence = false;
    // Values are 16-bit, low byte first, and 0xFFFF ends a glyph's list: 41 00 FF FF maps 0x41 to
    // the current glyph. Data that stops early just ends the table.
    while (pos + 1 < data.size()) {
      const unsigned value =
          static_cast<unsigned char>(data[pos]) | static_cast<unsigned char>(data[pos + 1]) << 8;
      pos += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) in_sequence = true;
      // emplace keeps the first glyph listed for a character; later duplicates are ignored.
      if (!in_sequence) table.emplace(value, glyph);
    }
  }
  return table;
}

}  // namespace

std::optional<BitmapFont> read_psf1_font(const char* path, bool by_unicode, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  std::string data;
  if (!read_all(path, data, error)) return std::nullopt;
  if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0x36 ||
      static_cast<unsigned char>(data[1]) != 0x04) {
    *error = "not a PSF1 font";
    return std::nullopt;
  }
  const unsigned mode = static_cast<unsigned char>(data[2]);
  const int height = static_cast<unsigned char>(data[3]);
  const int glyphs = (mode & 1) != 0 ? 512 : 256;
  const std::size_t glyph_bytes = static_cast<std::size_t>(glyphs) * height;
  // With 256 glyphs of 16 rows the file needs at least 4 + 4096 bytes. This check keeps the copies
  // below inside the data.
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
    // A 512-glyph font gives only its first 256 here.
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
    // Hollow box with a blank margin: at height 8, rows 1 and 6 are 0x7E, rows 2 to 5 are 0x42,
    // and rows 0 and 7 stay 0.
    for (int y = 1; y + 1 < height; ++y) rows[y] = y == 1 || y + 2 == height ? 0x7E : 0x42;
  }
  return font;
}

BitmapFont load_font_or_exit(const char* path, bool by_unicode) {
  std::string error;
  auto font = read_psf1_font(path, by_unicode, &error);
  if (!font) {
    std::fprintf(stderr, "zintavor: font %s: %s\n", path, error.c_str());
    std::exit(1);
  }
  return std::move(*font);
}

namespace {

BitmapFont load_vga_font(const char* path, bool by_unicode, int height) {
  BitmapFont font = load_font_or_exit(path, by_unicode);
  if (font.height != height) {
    std::fprintf(stderr, "zintavor: font %s: %d-line glyphs, not %d\n", path, font.height, height);
    std::exit(1);
  }
  return font;
}

#ifndef ZIN_FONT_DIR
// The two macros are set together, so a build that defines ZIN_FONT_DIR must define ZIN_FONT_EXT
// too.
#define ZIN_FONT_DIR "/usr/share/consolefonts/"
#define ZIN_FONT_EXT ".psf.gz"
#endif

}  // namespace

const BitmapFont& vga_font(int height) {
  // console-data's 8x16 font is in code page 437 order; the 8- and 14-line fonts come from
  // console-setup-linux and are found through Unicode.
  if (height == 8) {
    // Read on the first request for this height; a font nobody asks for is never opened, so its
    // absence does no harm.
    static const BitmapFont font = load_vga_font(ZIN_FONT_DIR "Uni2-VGA8" ZIN_FONT_EXT, true, 8);
    return font;
  }
  if (height == 14) {
    static const BitmapFont font = load_vga_font(ZIN_FONT_DIR "Uni2-VGA14" ZIN_FONT_EXT, true, 14);
    return font;
  }
  // Any height other than 8 or 14 gets the 16-line font.
  static const BitmapFont font = load_vga_font(ZIN_FONT_DIR "default8x16" ZIN_FONT_EXT, false, 16);
  return font;
}

}  // namespace zin
