#pragma once
// The block renderer computed ahead on worker threads across the SIMD lanes and drawn on this
// thread in the one-thread order: the picture render_picture_sequential draws, pixel for
// pixel, with the same counts of pixels iterated, the same drawing state and
// iteration_constant left, the same questions for a key in the same order, and a pending key
// stopping it where it stops that renderer, the key left unread. Only this thread asks kbhit.
#include <array>
#include <vector>

// On `threads` threads (0: render_threads()); 1 computes on this thread, a few tiles ahead of
// the drawing.
void render_picture_parallel(unsigned threads = 0);

// Threads the renderer computes on (zin::render_thread_count; 1 without threads).
unsigned render_threads();

// The tiles of the one-thread renderer, in its order, `rows` to a column, and for each tile
// the later tiles that share a pixel with it and so must be computed after it.
struct TileLayout {
  int size;
  int rows;
  std::vector<std::array<int, 2>> origins;
  std::vector<std::vector<int>> successors;
};
TileLayout tile_layout(int max_x, int max_y, bool quickdraw);
