/*
 * Does the arithmetic and pixel work behind the window without calling SDL. For a picture update,
 * text is first rasterized to palette indices, as graphics pixels already are; colour_table and
 * convert_pixels then turn the indices into ARGB, and letterbox_4x3 and sharp_prescale decide
 * where and how large they appear. The rest composes window titles. Apart from the constant text
 * palette, nothing is kept between calls.
 */
#include "platform/sdl/presentation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace zin {

Rect letterbox_4x3(int output_width, int output_height) {
  if (output_width <= 0 || output_height <= 0) return {};
  // Widths and heights in whole units of 4 x 3 would leave visible bars; exact ratio instead.
  const long long w = output_width, h = output_height;
  Rect r;
  // Cross-multiplied in long long, so there is neither rounding nor overflow. An output wider than
  // 4:3 is limited by its height: 1920 x 1080 gives 1440 x 1080 at x = 240.
  if (w * 3 >= h * 4) {
    r.h = output_height;
    r.w = static_cast<int>(h * 4 / 3);
  } else {
    r.w = output_width;
    r.h = static_cast<int>(w * 3 / 4);
  }
  r.x = (output_width - r.w) / 2;
  r.y = (output_height - r.h) / 2;
  return r;
}

// The largest whole factor that fits, for each axis on its own: 320 x 200 shown at 1440 x 1080
// gives 4 and 5. It stays 1 when the picture has to shrink.
Prescale sharp_prescale(int source_width, int source_height, int dest_width, int dest_height) {
  Prescale p;
  if (source_width > 0) p.x = std::max(1, dest_width / source_width);
  if (source_height > 0) p.y = std::max(1, dest_height / source_height);
  return p;
}

int window_scale(int usable_width, int usable_height) {
  constexpr int kTitleBar = 48;
  int scale = 1;
  // With 1920 x 1040 usable, scale 2 needs 1280 x 1008 and fits, while 3 needs a height of 1488. A
  // screen too small even for scale 1 still gets 1.
  while (640 * (scale + 1) <= usable_width && 480 * (scale + 1) + kTitleBar <= usable_height)
    ++scale;
  return scale;
}

ColourTable colour_table(const std::array<Rgb6, 256>& palette) {
  ColourTable table;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb6 c = palette[i];
    // Alpha, red, green, blue from the top byte down, the layout of the window's ARGB8888 texture;
    // alpha is always full.
    table[i] = 0xFF000000u | std::uint32_t{rgb6_to_8(c.r)} << 16 |
               std::uint32_t{rgb6_to_8(c.g)} << 8 | rgb6_to_8(c.b);
  }
  return table;
}

// Returns how many pixels have a non-zero index. pitch is in bytes and may exceed width * 4, so
// rows are stepped by a byte pointer.
std::size_t convert_pixels(const std::uint8_t* indices, int width, int height,
                           const ColourTable& table, void* argb, int pitch) {
  std::size_t undrawn = 0;
  auto* row_bytes = static_cast<std::uint8_t*>(argb);
  for (int y = 0; y < height; ++y, row_bytes += pitch) {
    auto* out = reinterpret_cast<std::uint32_t*>(row_bytes);
    const std::uint8_t* in = indices + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      out[x] = table[in[x]];
      undrawn += in[x] == 0;
    }
  }
  return static_cast<std::size_t>(width) * height - undrawn;
}

// The cursor position counts from 1, so 0, 0 matches no cell. pixels needs room for every text row
// at the font's height, kTextPixelWidth bytes to a line.
void rasterize_text(const std::uint8_t* text, const BitmapFont& font, int cursor_column,
                    int cursor_row, bool show_cursor, std::uint8_t* pixels) {
  constexpr int kColumns = ScreenModel::kTextColumns;
  const int cell = font.height;
  for (int row = 0; row < ScreenModel::kTextRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t* glyph = font.glyph(text[row * kColumns + column]);
      const bool cursor_here = show_cursor && column + 1 == cursor_column && row + 1 == cursor_row;
      for (int line = 0; line < cell; ++line) {
        // The VGA's default cursor: the two scan lines above the last of the cell.
        const bool underline = cursor_here && line >= cell - 3 && line < cell - 1;
        const std::uint8_t bits = underline ? 0xFF : glyph[line];
        std::uint8_t* out =
            pixels + (static_cast<std::size_t>(row) * cell + line) * kTextPixelWidth + column * 8;
        // The high bit is the leftmost pixel; set bits get colour 7, the rest 0.
        for (int bit = 0; bit < 8; ++bit) out[bit] = (bits & (0x80 >> bit)) ? 7 : 0;
      }
    }
  }
}

// Entries past the text colours stay black. The table is built on the first call and the reference
// stays valid afterwards.
const std::array<Rgb6, 256>& text_palette() {
  static const std::array<Rgb6, 256> palette = [] {
    std::array<Rgb6, 256> p{};
    std::copy(std::begin(kTextColours), std::end(kTextColours), p.begin());
    return p;
  }();
  return palette;
}

std::string with_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come are a multiple of three: 1234567 gets one
    // before 2 and one before 5. The test of i keeps 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string title_text_mode() { return "Zintavor"; }

std::string title_mode(int width, int height) {
  return "Zintavor - " + std::to_string(width) + "x" + std::to_string(height);
}

std::string title_drawing(int width, int height, std::size_t drawn) {
  const auto total = static_cast<std::uint64_t>(width) * height;
  // An empty picture gives 0 instead of dividing by zero. Rounding down means 100 appears only
  // once every pixel is non-zero.
  const auto percent = total ? drawn * 100 / total : 0;
  return title_mode(width, height) + " - drawing, " + std::to_string(percent) + "%";
}

std::string title_drawn(int width, int height, double seconds, std::uint64_t computed,
                        bool stopped) {
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  const auto total = static_cast<std::uint64_t>(width) * height;
  return title_mode(width, height) + (stopped ? " - stopped after " : " - drawn in ") + time +
         ", " + with_thousands(computed) + " of " + with_thousands(total) + " pixels computed";
}

std::string title_saved(const std::string& mode_title, const std::string& file, bool ok) {
  return mode_title + (ok ? " - saved " : " - could not save ") + file;
}

}  // namespace zin
