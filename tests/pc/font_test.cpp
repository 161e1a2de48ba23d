// The built-in VGA fonts, the PSF reader, and the code page 437 text they draw.
#include "pc/font.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "pc/cp437.h"

namespace zin {
namespace {

// A glyph is font.height bytes, one per pixel row with eight pixels to the byte, so a glyph with
// no set bit draws nothing.
bool blank(const BitmapFont& font, int code) {
  const std::uint8_t* g = font.glyph(static_cast<std::uint8_t>(code));
  return std::all_of(g, g + font.height, [](std::uint8_t row) { return row == 0; });
}

TEST(FontTest, EveryCellHeightHasItsFontWithCodePage437Glyphs) {
  for (const int height : {8, 14, 16}) {
    SCOPED_TRACE(height);
    const BitmapFont& font = vga_font(height);
    ASSERT_EQ(font.height, height);
    // One byte per row for each of 256 codes: the 16-line font holds 4096 bytes.
    ASSERT_EQ(font.rows.size(), 256u * height);
    EXPECT_TRUE(blank(font, 0));
    EXPECT_TRUE(blank(font, ' '));
    // Found through Unicode in the 8- and 14-line fonts: the box-drawing line, the centred
    // dot, the full block, and letters.
    const std::uint8_t* line = font.glyph(0xC4);
    // The horizontal line must span the full cell width in exactly one row, so that neighbouring
    // cells join without a gap.
    EXPECT_EQ(std::count(line, line + height, 0xFF), 1);
    const std::uint8_t* dot = font.glyph(0xF9);
    EXPECT_GE(std::count_if(dot, dot + height, [](std::uint8_t r) { return r != 0; }), 1);
    const std::uint8_t* block = font.glyph(0xDB);
    EXPECT_TRUE(std::all_of(block, block + height, [](std::uint8_t r) { return r == 0xFF; }));
    for (const int code : {int{'A'}, int{'x'}, int{'0'}, 0x01, 0x10, 0xE1})
      EXPECT_FALSE(blank(font, code));
    EXPECT_NE(std::memcmp(font.glyph('A'), font.glyph('B'), height), 0);
  }
  EXPECT_EQ(&vga_font(16), &vga_font(16));  // loaded once
}

TEST(FontTest, AGlyphTheFontLacksIsAVisibleBox) {
  // The 8-line font has no peseta sign.
  const BitmapFont& font = vga_font(8);
  // 0x7E sets the six middle pixels and 0x42 just the outer two of those, which gives a hollow box
  // with a one-pixel margin on all sides.
  const std::uint8_t box[8] = {0, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0};
  EXPECT_EQ(std::memcmp(font.glyph(0x9E), box, 8), 0);
}

// A console font file as Debian ships it, gzip-compressed; empty if it cannot be read.
std::string read_gzip(const std::string& path) {
  std::string data;
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  char chunk[8192];
  // gzread returns 0 at the end and a negative number on an error; both end the loop, and what was
  // read until then is returned.
  for (int got; (got = gzread(file, chunk, sizeof chunk)) > 0;) data.append(chunk, got);
  gzclose(file);
  return data;
}

TEST(FontTest, BadFontsAreReportedNotCrashedOn) {
  // Four header bytes are followed by 256 glyphs of 8 rows. Bytes 0 and 1 are the PSF1 signature,
  // byte 2 stays 0 for a font without a Unicode table, and byte 3 is the glyph height.
  std::string no_table(4 + 256 * 8, '\0');
  no_table[0] = 0x36, no_table[1] = 0x04, no_table[3] = 8;
  const struct {
    std::string data;
    bool by_unicode;
    const char* error;
  } rows[] = {{"hello, world", false, "not a PSF1 font"},
              {"", false, "not a PSF1 font"},
              {std::string("\x36\x04\x00\x10", 4), false, "truncated"},
              {std::string("\x36\x04\x00\x00", 4), false, "truncated"},
              {no_table.substr(0, 100), false, "truncated"},
              {no_table, true, "without a Unicode table"}};
  // The rows with embedded zero bytes are built with an explicit length of 4, because a plain C
  // string would stop at the first zero and test a shorter header.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    std::string error;
    EXPECT_FALSE(parse_psf1_font(row.data, row.by_unicode, &error));
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
  }
  EXPECT_TRUE(parse_psf1_font(no_table, false, nullptr));  // plain, glyph i is code i
}

TEST(FontTest, TheBuiltInFontsAreTheConsoleFontsTheyWereMadeFrom) {
  const struct {
    int height;
    const char* file;
    bool by_unicode;
  } rows[] = {{16, "default8x16.psf.gz", false},
              {14, "Uni2-VGA14.psf.gz", true},
              {8, "Uni2-VGA8.psf.gz", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string path = std::string("/usr/share/consolefonts/") + row.file;
    // GTEST_SKIP returns from the whole test, so the first file that is absent also ends the
    // comparison of the rows after it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path << " to compare with";
    std::string error;
    const auto from_file = parse_psf1_font(read_gzip(path), row.by_unicode, &error);
    ASSERT_TRUE(from_file) << error;
    EXPECT_EQ(vga_font(row.height).rows, from_file->rows);
  }
}

TEST(Cp437Test, TextScreenAsUtf8) {
  const struct {
    std::uint8_t code;
    const char* utf8;
  } rows[] = {{'A', "A"},       {0x00, " "},      {0x01, "\u263A"}, {0x7F, "\u2302"},
              {0x81, "\u00FC"}, {0xB0, "\u2591"}, {0xC4, "\u2500"}, {0xE1, "\u00DF"},
              {0xF9, "\u2219"}, {0xFF, "\u00A0"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(int(row.code));
    std::string out;
    append_utf8(out, cp437_to_unicode(row.code));
    EXPECT_EQ(out, row.utf8);
    // Code 0 is shown as a space, so the character cannot lead back to 0 and the round trip is
    // checked for the other codes alone.
    if (row.code != 0) {
      EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(row.code)), row.code);
    }
  }
  EXPECT_FALSE(unicode_to_cp437(U'\u20AC'));
  const std::uint8_t cells[2 * 4] = {'a', 0xC4, ' ', ' ', ' ', ' ', ' ', ' '};
  // The eight cells form two rows of four. Trailing blanks are cut and each row ends in a newline,
  // so the blank second row leaves just its newline.
  EXPECT_EQ(text_screen_utf8(cells, 4, 2), "a\u2500\n\n");
}

// Typed text and scripts share one decoder; overlong two-byte forms are not characters.
TEST(Cp437Test, DecodesUtf8AndRejectsMalformedForms) {
  const struct {
    const char* utf8;
    std::optional<char32_t> first;  // the first character decoded
    std::vector<std::uint8_t> typed;
  } rows[] = {
      {"A\xC3\xA9", U'A', {'A', 0x82}},
      {"\xC2\xA0", U'\u00A0', {0xFF}},
      {"\xE2\x94\x80", U'\u2500', {0xC4}},
      {"\xC0\x81", std::nullopt, {}},  // overlong 0x01
      {"\xC1\x81", std::nullopt, {}},  // overlong 'A'
      {"\x81"
       "A",
       std::nullopt,
       {'A'}},                         // a stray continuation byte
      {"\xE2\x94", std::nullopt, {}},  // cut short
      {"\xF5\x80\x80\x80", std::nullopt, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.utf8);
    std::size_t pos = 0;
    EXPECT_EQ(decode_utf8(row.utf8, pos), row.first);
    // A failed decode leaves pos at 0, so the caller has to step over the bad byte itself. On
    // success it moves past one character: 1 for the 'A' of the first row, 2 or 3 for the rows
    // that hold a single longer character.
    EXPECT_EQ(pos, row.first ? (*row.first < 0x80 ? 1u : std::strlen(row.utf8)) : 0u);
    // Conversion of a whole string drops malformed bytes and carries on, which is why the stray
    // 0x81 before 'A' still yields 'A'.
    EXPECT_EQ(utf8_to_cp437(row.utf8), row.typed);
  }
}

}  // namespace
}  // namespace zin
