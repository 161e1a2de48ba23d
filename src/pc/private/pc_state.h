#pragma once
// The state behind ScreenModel, shared by the graphics, console and input code of the
// platform. Not for the program: it calls graphics.h and console.h.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "pc/private/driver_table.h"
#include "pc/screen_model.h"

namespace zin::detail {

struct PcState {
  PcState();

  // Graphics. Workers read `open`, `width`, `height` and `pixels` while drawing; only the
  // program thread changes them, and never during a drawing.
  bool open = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::array<Rgb6, 256> palette{};
  std::uint32_t palette_generation = 0;
  bool xor_lines = false;
  std::uint8_t line_colour = 255;
  bool fill_empty = false;
  std::uint8_t fill_colour = 255;
  std::vector<std::string> drivers;  // registered keys; number = index + 1
  // Largest screen an opening may allocate, in bytes: lowered by tests to stand for a machine
  // without the memory.
  std::size_t screen_memory_limit = SIZE_MAX;

  // Text: the 80 x 25 text screen; in graphics mode the cursor moves on the character grid
  // of the framebuffer instead.
  std::array<std::uint8_t, ScreenModel::kTextColumns * ScreenModel::kTextRows> text{};
  int cursor_column = 1;
  int cursor_row = 1;
  std::uint32_t cursor_placements = 0;

  // Keys: the device may push from another thread.
  mutable std::mutex key_mutex;
  std::deque<int> keys;
  // The queue's length, changed under the lock and read without it: kbhit is asked before
  // every block of a picture.
  std::atomic<std::size_t> key_count{0};

  // The typed line not yet taken by formatted input, with its line end.
  std::string line;
  bool typing_line = false;  // a line is being typed: keys go to the line editor
  std::size_t line_pos = 0;

  Device* device = nullptr;

  bool drawing = false;              // kbhit asked in graphics mode, no other call since
  std::uint32_t drawings = 0;        // drawings started
  bool drawn_since_opening = false;  // a drawing began on the open screen
  bool have_picture = false;
  KeptPicture picture;
  // While another screen is drawn, a large kept picture's pixels are held deflated here (and
  // `picture.pixels` is empty): a mode opened again then holds one screen, not two.
  std::vector<std::uint8_t> picture_packed;
  // Pictures at least this large are packed; lowered by tests.
  std::size_t pack_pictures_from = std::size_t{16} << 20;
  const ScreenModel::PicturePacker* packer = nullptr;
  ScreenModel::Describer describer = nullptr;
  KeyObserver* key_observer = nullptr;
  ModeTable run_modes;         // added to every driver table for this run
  XorRectangle xor_rectangle;  // the last drawn since the opening
};

extern PcState pc;

// Pixels are written by drawing threads while the window reads them to show a frame, so
// every access that can overlap a drawing is atomic; relaxed byte loads and stores cost
// nothing over plain ones.
// Where the standard library lacks std::atomic_ref (emscripten's libc++), the compiler's
// atomic builtins give the same relaxed accesses.
#if defined(__cpp_lib_atomic_ref)
inline std::uint8_t load_pixel(std::uint8_t& pixel) {
  return std::atomic_ref<std::uint8_t>(pixel).load(std::memory_order_relaxed);
}
inline void store_pixel(std::uint8_t& pixel, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(pixel).store(value, std::memory_order_relaxed);
}
#else
inline std::uint8_t load_pixel(std::uint8_t& pixel) {
  return __atomic_load_n(&pixel, __ATOMIC_RELAXED);
}
inline void store_pixel(std::uint8_t& pixel, std::uint8_t value) {
  __atomic_store_n(&pixel, value, __ATOMIC_RELAXED);
}
#endif

// The default palette an opening starts from.
std::array<Rgb6, 256> default_palette();
void clear_text_screen();
// The palette and drawing state every opening starts from: write mode, colours, fill style.
void reset_drawing_state();
// Called by every platform call that is not part of drawing: keeps the picture a drawing
// just finished.
void end_drawing();
// Packs a large kept picture while a new screen is opened (with the packer the program's
// entry gave); last_picture() unpacks it again when asked.
void pack_picture();

}  // namespace zin::detail
