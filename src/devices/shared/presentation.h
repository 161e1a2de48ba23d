#pragma once
// devices/shared/: what the window, the page and the script runner share.
// The arithmetic of showing the PC screen, shared by the window and the web page: the 4:3
// picture area, the scaling stages, the colour table, the text screen as pixels, the title.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/font.h"
#include "pc/screen_model.h"

namespace zin {

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The largest 4:3 rectangle centred in an output of the given size, as a CRT showed every
// mode whatever its pixel shape.
Rect letterbox_4x3(int output_width, int output_height);

// Sharp bilinear scaling: the source is first enlarged by whole factors, nearest neighbour,
// to the largest size that does not exceed the destination (at least once), and that image
// is then scaled linearly into the destination, so every source pixel keeps one size and
// only its edges are blended. The whole factor of one axis:
int sharp_whole_factor(int source, int dest);

// Sharp bilinear scaling along one axis, worked out once per size: destination pixel i
// blends source pixels a[i] and b[i], b weighing w[i] / 256. Most pixels lie inside one
// enlarged source pixel (a == b, w == 0); only those on its edges are blended.
struct AxisMap {
  std::vector<int> a, b;
  std::vector<std::uint16_t> w;
  // The destination pixels that show source pixels [first, last): a half-open range.
  std::pair<int, int> dest_span(int first, int last) const;
};
AxisMap sharp_bilinear_axis(int source, int dest);

// Scales the ARGB source (rows of source_width pixels) into the destination pixels
// [x0, x1) x [y0, y1) of `dest`, rows of `dest_pitch` pixels, counted from the scaled
// picture's own top-left corner.
void scale_region(const std::uint32_t* source, int source_width, const AxisMap& x_map,
                  const AxisMap& y_map, int x0, int y0, int x1, int y1, std::uint32_t* dest,
                  int dest_pitch);

// The window's first size: the largest whole multiple of 640 x 480 that fits the desktop
// area, leaving room for a title bar; at least 640 x 480.
int window_scale(int usable_width, int usable_height);

using ColourTable = std::array<std::uint32_t, 256>;  // ARGB8888
ColourTable colour_table(const std::array<Rgb6, 256>& palette);
// The same colours as the bytes R, G, B, A in memory, as a web canvas takes them.
ColourTable colour_table_rgba(const std::array<Rgb6, 256>& palette);

// Palette indices through the table into ARGB rows of `pitch` bytes. Returns how many of
// the pixels are non-zero, i.e. drawn.
std::size_t convert_pixels(const std::uint8_t* indices, int width, int height,
                           const ColourTable& table, void* argb, int pitch);

// The text screen: 80 x 25 cells of 8 x font.height pixels, light grey on black (palette
// indices 7 on 0 of text_palette), with the underline cursor when shown. The window and the
// page show it in the 8 x 16 font.
constexpr int kTextCell = 16;
constexpr int kTextPixelWidth = ScreenModel::kTextColumns * 8;
constexpr int kTextPixelHeight = ScreenModel::kTextRows * kTextCell;
void rasterize_text(const std::uint8_t* text, const BitmapFont& font, int cursor_column,
                    int cursor_row, bool show_cursor, std::uint8_t* pixels);
// The VGA text mode's sixteen colours; the rest black.
const std::array<Rgb6, 256>& text_palette();

// 1234567 -> "1,234,567".
std::string with_thousands(std::uint64_t n);

// The renderer's count of pixels iterated since the program started, for the title and the
// status line; may be null.
using PixelCounter = std::uint64_t (*)();

std::string title_text_mode();
std::string title_mode(int width, int height);
std::string title_drawing(int width, int height, std::size_t drawn);
// After a picture: finished, or stopped by a key.
std::string title_drawn(int width, int height, double seconds, std::uint64_t iterated,
                        bool stopped);

}  // namespace zin
