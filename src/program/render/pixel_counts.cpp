#include "program/render/pixel_counts.h"

#include <atomic>

#include "pc/graphics.h"

namespace {
// Relaxed: counts read for display and tests, safe to bump from worker threads.
std::atomic<std::uint64_t> iterated_pixels{0};
std::atomic<std::uint64_t> iterated_off_screen{0};
}  // namespace

void count_iterated(int x, int y) {
  iterated_pixels.fetch_add(1, std::memory_order_relaxed);
  if (x < 0 || y < 0 || x > getmaxx() || y > getmaxy()) {
    iterated_off_screen.fetch_add(1, std::memory_order_relaxed);
  }
}

void add_pixels_iterated(std::uint64_t all, std::uint64_t off_screen) {
  iterated_pixels.fetch_add(all, std::memory_order_relaxed);
  iterated_off_screen.fetch_add(off_screen, std::memory_order_relaxed);
}

std::uint64_t pixels_iterated() { return iterated_pixels.load(std::memory_order_relaxed); }
std::uint64_t screen_pixels_iterated() {
  const std::uint64_t off = iterated_off_screen.load(std::memory_order_relaxed);
  const std::uint64_t all = iterated_pixels.load(std::memory_order_relaxed);
  return all > off ? all - off : 0;  // read while workers draw, the two may be a bump apart
}
