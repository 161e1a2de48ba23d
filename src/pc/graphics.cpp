#include "pc/graphics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "host/messages.h"
#include "pc/console.h"
#include "pc/framebuffer.h"
#include "pc/private/driver_table.h"
#include "pc/private/pc_state.h"

using zin::detail::pc;

namespace {

[[noreturn]] void not_initialized() {
  // Workers drawing in parallel may all get here; one prints and exits, the rest wait.
  static std::mutex once;
  once.lock();
  static constexpr char kMessage[] =
      "\r\nBGI Error: Graphics not initialized (use 'initgraph')\r\n\r\n";
  if (pc.device != nullptr) {
    // On the text screen too, as the PC showed it; the device may show why before the end.
    con_printf("%s", kMessage);
    pc.device->program_ending(255);
  } else {
    std::fwrite(kMessage, 1, sizeof kMessage - 1, stdout);
  }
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

zin::Framebuffer screen() { return {pc.pixels.data(), pc.width, pc.height, pc.xor_lines}; }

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
          zin::report("video mode %d is not in driver file %s", *graphmode, file->c_str());
        }
      }
    }
  }
  if (!size) {
    if (pc.open) enter_text_mode();
    return;
  }
  // A mode the machine cannot hold fails as a short memory failed the PC's opening. The
  // screen before goes first, whatever the outcome: a large mode opened again never needs
  // both (its maximum coordinates stay until a new mode opens).
  const std::size_t bytes = static_cast<std::size_t>(size->width) * size->height;
  std::vector<std::uint8_t>().swap(pc.pixels);
  zin::detail::pack_picture();
  std::vector<std::uint8_t> screen_pixels;
  try {
    if (bytes > pc.screen_memory_limit) throw std::bad_alloc();
    screen_pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr,
                 "zintavor: video mode %d (%dx%d) needs %zu bytes of memory, which this "
                 "machine cannot give\n",
                 *graphmode, size->width, size->height, bytes);
    if (pc.open) enter_text_mode();
    return;
  }
  pc.width = size->width;
  pc.height = size->height;
  pc.pixels.swap(screen_pixels);
  zin::detail::reset_drawing_state();
  pc.open = true;
  pc.drawn_since_opening = false;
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
  return screen().get(x, y);
}

void putpixel(int x, int y, int color) {
  require_open();
  screen().put(x, y, color);
}

void setcolor(int color) {
  require_open();
  pc.line_colour = static_cast<std::uint8_t>(color);
}

void rectangle(int left, int top, int right, int bottom) {
  require_open();
  // Only the program's thread draws in XOR mode (the zoom box); drawings copy.
  if (pc.xor_lines) pc.xor_rectangle = {true, left, top, right, bottom};
  screen().rectangle(left, top, right, bottom, pc.line_colour);
}

void setfillstyle(int pattern, int color) {
  require_open();
  pc.fill_empty = pattern == EMPTY_FILL;
  pc.fill_colour = static_cast<std::uint8_t>(color);
}

void bar(int left, int top, int right, int bottom) {
  require_open();
  screen().bar(left, top, right, bottom, pc.fill_empty ? 0 : pc.fill_colour);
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

zin::Framebuffer zin::open_framebuffer() {
  require_open();
  return screen();
}
