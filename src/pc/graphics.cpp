#include "pc/graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/messages.h"
#include "pc/private/driver_table.h"
#include "pc/private/pc_state.h"

using zin::detail::load_pixel;
using zin::detail::pc;
using zin::detail::store_pixel;

namespace {

[[noreturn]] void not_initialized() {
  // Workers drawing in parallel may all get here; one prints and exits, the rest wait.
  static std::mutex once;
  once.lock();
  static constexpr char kMessage[] =
      "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";
  std::fwrite(kMessage, 1, sizeof kMessage - 1, stdout);
  std::fflush(stdout);
  std::exit(255);
}

inline void require_open() {
  if (!pc.open) not_initialized();
}

void notify_mode_changed() {
  if (pc.device != nullptr) pc.device->mode_changed();
}

void enter_text_mode() {
  pc.open = false;
  zin::detail::clear_text_screen();
  notify_mode_changed();
}

// Clips [a, b] (in either order) to [0, limit); false when nothing is left.
bool clip_span(int a, int b, int limit, int& lo, int& hi) {
  lo = std::max(std::min(a, b), 0);
  hi = std::min(std::max(a, b), limit - 1);
  return lo <= hi;
}

inline void plot_line_pixel(std::uint8_t& pixel) {
  store_pixel(pixel, pc.xor_lines ? static_cast<std::uint8_t>(load_pixel(pixel) ^ pc.line_colour)
                                  : pc.line_colour);
}

void horizontal_line(int x0, int x1, int y) {
  int lo, hi;
  if (y < 0 || y >= pc.height || !clip_span(x0, x1, pc.width, lo, hi)) return;
  std::uint8_t* row = pc.pixels.data() + static_cast<std::size_t>(y) * pc.width;
  for (int x = lo; x <= hi; ++x) plot_line_pixel(row[x]);
}

void vertical_line(int x, int y0, int y1) {
  int lo, hi;
  if (x < 0 || x >= pc.width || !clip_span(y0, y1, pc.height, lo, hi)) return;
  for (int y = lo; y <= hi; ++y)
    plot_line_pixel(pc.pixels[static_cast<std::size_t>(y) * pc.width + x]);
}

}  // namespace

int installuserdriver(const char* name, int (*)(void)) {
  const std::string key = zin::driver_key(name);
  const auto found = std::find(pc.drivers.begin(), pc.drivers.end(), key);
  if (found != pc.drivers.end()) return static_cast<int>(found - pc.drivers.begin()) + 1;
  pc.drivers.push_back(key);
  return static_cast<int>(pc.drivers.size());
}

void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver) {
  zin::detail::end_drawing();
  std::optional<zin::ModeSize> size;
  if (graphdriver != nullptr && graphmode != nullptr && *graphdriver >= 1 &&
      *graphdriver <= static_cast<int>(pc.drivers.size())) {
    const std::string& key = pc.drivers[*graphdriver - 1];
    if (const auto file = zin::locate_driver_file(pathtodriver, key)) {
      // Said on standard error only: the program's own output stays as the PC's was.
      // A file that cannot be read or parsed is said by the reader.
      if (auto table = zin::read_driver_file(*file)) {
        for (const auto& [number, mode] : pc.run_modes) table->insert_or_assign(number, mode);
        if (const auto mode = table->find(*graphmode); mode != table->end()) {
          size = mode->second;
        } else {
          std::fprintf(stderr, "%s: video mode %d is not in driver file %s\n", zin::message_name(),
                       *graphmode, file->c_str());
        }
      }
    }
  }
  if (!size) {
    if (pc.open) enter_text_mode();
    return;
  }
  pc.width = size->width;
  pc.height = size->height;
  pc.pixels.assign(static_cast<std::size_t>(pc.width) * pc.height, 0);
  pc.pixels.shrink_to_fit();
  pc.palette = zin::detail::default_palette();
  ++pc.palette_generation;
  pc.xor_lines = false;
  pc.xor_rectangle = {};
  pc.line_colour = 255;
  pc.fill_empty = false;
  pc.fill_colour = 255;
  pc.open = true;
  pc.cursor_column = 1;
  pc.cursor_row = 1;
  notify_mode_changed();
}

void closegraph() {
  zin::detail::end_drawing();
  if (pc.open) enter_text_mode();
}

int getmaxx() { return pc.width - 1 < 0 ? 0 : pc.width - 1; }
int getmaxy() { return pc.height - 1 < 0 ? 0 : pc.height - 1; }

unsigned getpixel(int x, int y) {
  require_open();
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(pc.width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(pc.height)) {
    return 0;
  }
  return load_pixel(pc.pixels[static_cast<std::size_t>(y) * pc.width + x]);
}

void putpixel(int x, int y, int color) {
  require_open();
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(pc.width) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(pc.height)) {
    return;
  }
  store_pixel(pc.pixels[static_cast<std::size_t>(y) * pc.width + x],
              static_cast<std::uint8_t>(color));
}

void setcolor(int color) {
  require_open();
  pc.line_colour = static_cast<std::uint8_t>(color);
}

void rectangle(int left, int top, int right, int bottom) {
  require_open();
  // Only the program's thread draws in XOR mode (the zoom box); drawings copy.
  if (pc.xor_lines) pc.xor_rectangle = {true, left, top, right, bottom};
  horizontal_line(left, right, top);
  vertical_line(right, top, bottom);
  horizontal_line(right, left, bottom);
  vertical_line(left, bottom, top);
}

void setfillstyle(int pattern, int color) {
  require_open();
  pc.fill_empty = pattern == EMPTY_FILL;
  pc.fill_colour = static_cast<std::uint8_t>(color);
}

void bar(int left, int top, int right, int bottom) {
  require_open();
  int x0, x1, y0, y1;
  if (!clip_span(left, right, pc.width, x0, x1) || !clip_span(top, bottom, pc.height, y0, y1)) {
    return;
  }
  const std::uint8_t colour = pc.fill_empty ? 0 : pc.fill_colour;
  for (int y = y0; y <= y1; ++y) {
    std::uint8_t* row = pc.pixels.data() + static_cast<std::size_t>(y) * pc.width;
    for (int x = x0; x <= x1; ++x) store_pixel(row[x], colour);
  }
}

void setwritemode(int mode) {
  require_open();
  zin::detail::end_drawing();
  if (mode == COPY_PUT || mode == XOR_PUT) pc.xor_lines = mode == XOR_PUT;
}

void setrgbpalette(int colornum, int red, int green, int blue) {
  require_open();
  zin::detail::end_drawing();
  if (colornum < 0 || colornum > 255) return;
  // The DAC takes six bits per component and ignores the rest.
  pc.palette[colornum] = {static_cast<std::uint8_t>(red & 63),
                          static_cast<std::uint8_t>(green & 63),
                          static_cast<std::uint8_t>(blue & 63)};
  ++pc.palette_generation;
}
