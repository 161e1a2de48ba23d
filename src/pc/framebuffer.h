#pragma once
// The open screen's pixels for a renderer that reads and writes very many of them, under the
// rules of getpixel, putpixel, bar and rectangle (graphics.h): clipped to the screen, 0 read
// off it. The check that graphics are open, with the library's fatal message, is made once
// when the view is taken, not at every pixel. The same view serves a private canvas of the
// screen's size, drawn by the same rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace zin {

class Framebuffer {
 public:
  Framebuffer() = default;
  Framebuffer(std::uint8_t* pixels, int width, int height, bool xor_lines)
      : pixels_(pixels), width_(width), height_(height), xor_lines_(xor_lines) {}

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint8_t* data() const { return pixels_; }
  bool xor_lines() const { return xor_lines_; }
  bool on_screen(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(height_);
  }

  // Relaxed atomic bytes: a window may copy the screen while workers draw, and these cost
  // nothing over plain accesses.
  unsigned get(int x, int y) const {
    return on_screen(x, y) ? __atomic_load_n(at(x, y), __ATOMIC_RELAXED) : 0u;
  }
  void put(int x, int y, int colour) const {
    if (on_screen(x, y))
      __atomic_store_n(at(x, y), static_cast<std::uint8_t>(colour), __ATOMIC_RELAXED);
  }
  // Both corners included, in either order; copied whatever the write mode.
  void bar(int left, int top, int right, int bottom, int colour) const {
    int x0, x1, y0, y1;
    if (!clip(left, right, width_, x0, x1) || !clip(top, bottom, height_, y0, y1)) return;
    const auto c = static_cast<std::uint8_t>(colour);
    for (int y = y0; y <= y1; ++y) {
      std::uint8_t* row = at(0, y);
      for (int x = x0; x <= x1; ++x) __atomic_store_n(row + x, c, __ATOMIC_RELAXED);
    }
  }
  // The rectangle (both corners included, clipped to both) as another framebuffer has it.
  void copy(const Framebuffer& from, int left, int top, int right, int bottom) const {
    int x0, x1, y0, y1;
    if (!clip(left, right, std::min(width_, from.width_), x0, x1) ||
        !clip(top, bottom, std::min(height_, from.height_), y0, y1))
      return;
    for (int y = y0; y <= y1; ++y) {
      const std::uint8_t* source = from.at(0, y);
      std::uint8_t* row = at(0, y);
      for (int x = x0; x <= x1; ++x)
        __atomic_store_n(row + x, __atomic_load_n(source + x, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
    }
  }
  // Lines follow the write mode the view was taken with (copy or exclusive-or).
  void horizontal_line(int x0, int x1, int y, int colour) const {
    int lo, hi;
    if (y < 0 || y >= height_ || !clip(x0, x1, width_, lo, hi)) return;
    for (int x = lo; x <= hi; ++x) line_pixel(at(x, y), colour);
  }
  void vertical_line(int x, int y0, int y1, int colour) const {
    int lo, hi;
    if (x < 0 || x >= width_ || !clip(y0, y1, height_, lo, hi)) return;
    for (int y = lo; y <= hi; ++y) line_pixel(at(x, y), colour);
  }
  // Top rightwards, right side down, bottom leftwards, left side up.
  void rectangle(int left, int top, int right, int bottom, int colour) const {
    horizontal_line(left, right, top, colour);
    vertical_line(right, top, bottom, colour);
    horizontal_line(right, left, bottom, colour);
    vertical_line(left, bottom, top, colour);
  }

 private:
  std::uint8_t* at(int x, int y) const {
    return pixels_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + x;
  }
  static bool clip(int a, int b, int limit, int& lo, int& hi) {
    lo = std::max(std::min(a, b), 0);
    hi = std::min(std::max(a, b), limit - 1);
    return lo <= hi;
  }
  void line_pixel(std::uint8_t* p, int colour) const {
    const auto c = static_cast<std::uint8_t>(colour);
    __atomic_store_n(
        p, xor_lines_ ? static_cast<std::uint8_t>(__atomic_load_n(p, __ATOMIC_RELAXED) ^ c) : c,
        __ATOMIC_RELAXED);
  }

  std::uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0;
  bool xor_lines_ = false;
};

// The open screen (the fatal message and exit when graphics are closed). Valid until
// graphics are closed or opened again.
Framebuffer open_framebuffer();

}  // namespace zin
