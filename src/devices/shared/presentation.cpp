/*
 * Palette indices, drawn from text cells or supplied by the caller, go through a 256-entry colour
 * table to become 32-bit pixels, which are then scaled with one prepared map per axis. The maps
 * depend only on the two sizes, so they can serve many calls, and dest_span tells which
 * destination pixels a changed source range touches. The rest works out sizes and words the title.
 * Nothing is kept between calls except the constant text palette.
 */
#include "devices/shared/presentation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zin {

Rect letterbox_4x3(int output_width, int output_height) {
  if (output_width <= 0 || output_height <= 0) return {};
  // Widths and heights in whole units of 4 x 3 would leave visible bars; exact ratio instead.
  const long long w = output_width, h = output_height;
  Rect r;
  // Cross-multiplied in 64 bits, so there is no rounding or overflow. 1920 x 1080 gives 5760 >=
  // 4320: full height, width 1440, and x = 240 centres it.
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

int sharp_whole_factor(int source, int dest) { return source > 0 ? std::max(1, dest / source) : 1; }

// Maps destination pixel centres into the enlarged source using integers only. With source 2 and
// dest 5, k is 2 and enlarged 4; pixel 2 has num 15, so first is 1 and frac 5 of 10, which blends
// source pixels 0 and 1 with weight 128. The other four pixels each copy one source pixel. A size
// of zero or less gives empty vectors.
AxisMap sharp_bilinear_axis(int source, int dest) {
  AxisMap m;
  if (source <= 0 || dest <= 0) return m;
  m.a.resize(dest);
  m.b.resize(dest);
  m.w.resize(dest);
  const long long k = sharp_whole_factor(source, dest);
  const long long enlarged = k * source;
  for (int i = 0; i < dest; ++i) {
    // The centre of destination pixel i in enlarged pixels, less half a pixel, over 2*dest.
    const long long num = (2LL * i + 1) * enlarged - dest;
    long long first = num < 0 ? 0 : num / (2LL * dest);
    long long frac = num < 0 ? 0 : num % (2LL * dest);
    long long second = first + 1;
    // The last centres can lie past the final enlarged pixel's centre; there is no neighbour to
    // blend with, so that pixel is repeated.
    if (second >= enlarged) second = enlarged - 1, frac = 0;
    m.a[i] = static_cast<int>(first / k);
    m.b[i] = static_cast<int>(second / k);
    m.w[i] = m.a[i] == m.b[i] ? 0 : static_cast<std::uint16_t>((frac * 256 + dest) / (2LL * dest));
    // A neighbour of no weight is dropped, so that dest_span does not count this pixel as showing
    // it.
    if (m.w[i] == 0) m.b[i] = m.a[i];
    // Rounding can lift the weight to a full 256, which means b alone; storing that as a plain
    // copy keeps weights in 0..255.
    if (m.w[i] >= 256) m.a[i] = m.b[i], m.w[i] = 0;
  }
  return m;
}

// Relies on a and b never falling along the axis. In the 2 to 5 example a is 0,0,0,1,1 and b is
// 0,0,1,1,1, so source pixel 1 gives [2, 5) and source pixel 0 gives [0, 3): the blended pixel 2
// belongs to both.
std::pair<int, int> AxisMap::dest_span(int first, int last) const {
  const int n = static_cast<int>(a.size());
  int lo = 0;
  while (lo < n && b[lo] < first) ++lo;
  int hi = lo;
  while (hi < n && a[hi] < last) ++hi;
  return {lo, hi};
}

namespace {

// Works on two channels at a time, each with 16 bits of room. The weights add up to 256, so a
// channel reaches at most 255 * 256 and cannot carry into its neighbour.
inline std::uint32_t blend(std::uint32_t p, std::uint32_t q, std::uint32_t w) {
  if (w == 0 || p == q) return p;
  const std::uint32_t v = 256 - w;
  const std::uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
  const std::uint32_t ag = (((p >> 8) & 0xFF00FFu) * v + ((q >> 8) & 0xFF00FFu) * w) & 0xFF00FF00u;
  return rb | ag;
}

}  // namespace

void scale_region(const std::uint32_t* source, int source_width, const AxisMap& x_map,
                  const AxisMap& y_map, int x0, int y0, int x1, int y1, std::uint32_t* dest,
                  int dest_pitch) {
  // Also keeps a negative width from becoming a huge vector size below.
  if (x0 >= x1 || y0 >= y1) return;
  const int n = x1 - x0;
  // Source rows scaled across, kept while consecutive destination rows use them.
  std::vector<std::uint32_t> row_a(n), row_b(n);
  int have_a = -1, have_b = -1;
  auto scale_row = [&](int sy, std::vector<std::uint32_t>& out) {
    const std::uint32_t* in = source + static_cast<std::size_t>(sy) * source_width;
    for (int i = 0; i < n; ++i) {
      const int x = x0 + i;
      out[i] = blend(in[x_map.a[x]], in[x_map.b[x]], x_map.w[x]);
    }
  };
  for (int y = y0; y < y1; ++y) {
    const int sa = y_map.a[y], sb = y_map.b[y];
    if (have_a != sa) {
      // Going down the picture, the lower row of one blend is often the upper row of the next, so
      // swapping saves scaling it again.
      if (have_b == sa) {
        std::swap(row_a, row_b);
        std::swap(have_a, have_b);
      } else {
        scale_row(sa, row_a);
        have_a = sa;
      }
    }
    std::uint32_t* out = dest + static_cast<std::size_t>(y) * dest_pitch;
    const std::uint32_t w = y_map.w[y];
    // A plain copy needs no second row, so row_b may stay stale; have_b still says which row it
    // holds.
    if (w == 0) {
      std::copy(row_a.begin(), row_a.end(), out + x0);
      continue;
    }
    if (have_b != sb) {
      scale_row(sb, row_b);
      have_b = sb;
    }
    for (int i = 0; i < n; ++i) out[x0 + i] = blend(row_a[i], row_b[i], w);
  }
}

int window_scale(int usable_width, int usable_height) {
  constexpr int kTitleBar = 48;
  int scale = 1;
  // Tests the next scale, so 1 is returned even when it does not fit. A 1920 x 1032 area gives 2,
  // since 960 + 48 = 1008 fits; at height 1000 it gives 1.
  while (640 * (scale + 1) <= usable_width && 480 * (scale + 1) + kTitleBar <= usable_height)
    ++scale;
  return scale;
}

ColourTable colour_table(const std::array<Rgb6, 256>& palette) {
  ColourTable table;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb6 c = palette[i];
    table[i] = 0xFF000000u | std::uint32_t{rgb6_to_8(c.r)} << 16 |
               std::uint32_t{rgb6_to_8(c.g)} << 8 | rgb6_to_8(c.b);
  }
  return table;
}

ColourTable colour_table_rgba(const std::array<Rgb6, 256>& palette) {
  ColourTable table;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const Rgb6 c = palette[i];
    const std::uint8_t bytes[4] = {rgb6_to_8(c.r), rgb6_to_8(c.g), rgb6_to_8(c.b), 0xFF};
    // Copying bytes fixes their order in memory whatever the machine's byte order, which shifting
    // into an integer would not.
    std::memcpy(&table[i], bytes, sizeof bytes);
  }
  return table;
}

std::size_t convert_pixels(const std::uint8_t* indices, int width, int height,
                           const ColourTable& table, void* argb, int pitch) {
  std::size_t undrawn = 0;
  auto* row_bytes = static_cast<std::uint8_t*>(argb);
  // The pitch is in bytes and may exceed width * 4, hence the byte pointer for stepping rows.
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

void rasterize_text(const std::uint8_t* text, const BitmapFont& font, int cursor_column,
                    int cursor_row, bool show_cursor, std::uint8_t* pixels) {
  constexpr int kColumns = ScreenModel::kTextColumns;
  const int cell = font.height;
  for (int row = 0; row < ScreenModel::kTextRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const std::uint8_t* glyph = font.glyph(text[row * kColumns + column]);
      // The cursor position counts from 1, the loops from 0.
      const bool cursor_here = show_cursor && column + 1 == cursor_column && row + 1 == cursor_row;
      for (int line = 0; line < cell; ++line) {
        // The VGA's default cursor: the two scan lines above the last of the cell.
        const bool underline = cursor_here && line >= cell - 3 && line < cell - 1;
        const std::uint8_t bits = underline ? 0xFF : glyph[line];
        std::uint8_t* out =
            pixels + (static_cast<std::size_t>(row) * cell + line) * kTextPixelWidth + column * 8;
        for (int bit = 0; bit < 8; ++bit) out[bit] = (bits & (0x80 >> bit)) ? 7 : 0;
      }
    }
  }
}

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
    // A comma goes where a multiple of three digits remains: before indices 1 and 4 of 1234567.
    // The test on i keeps 123456 from starting with one.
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
  // Rounds down, so 100% appears only when drawn reaches the total; an empty picture gives 0
  // instead of dividing by zero.
  const auto percent = total ? drawn * 100 / total : 0;
  return title_mode(width, height) + " - drawing, " + std::to_string(percent) + "%";
}

std::string title_drawn(int width, int height, double seconds, std::uint64_t iterated,
                        bool stopped) {
  // A quick picture in milliseconds: "0.00 s" said nothing.
  char time[32];
  // From 0.9995 on, rounding would print "1000 ms"; the other branch prints "1.00 s".
  if (seconds < 0.9995)
    std::snprintf(time, sizeof time, "%d ms", static_cast<int>(seconds * 1000.0 + 0.5));
  else
    std::snprintf(time, sizeof time, "%.2f s", seconds);
  const auto total = static_cast<std::uint64_t>(width) * height;
  return title_mode(width, height) + (stopped ? " - stopped after " : " - drawn in ") + time +
         ", " + with_thousands(iterated) + " of " + with_thousands(total) + " pixels computed";
}

}  // namespace zin
