#pragma once
// The block renderer on worker threads. It draws the picture render_picture_sequential
// draws, pixel for pixel, with the same counts of pixels iterated; a key pending stops it
// within a block per worker and stays unread. Only the calling thread asks kbhit.
#include <array>
#include <cstdint>
#include <vector>

// Tiles on up to `workers` threads of the render pool (0: all of them). The drawing colour,
// the fill style and this thread's iteration_constant are left as the sequential renderer
// leaves them for the blocks that were reached.
void render_picture_parallel(unsigned workers = 0);

// Threads the parallel renderer computes on (zin::render_thread_count).
unsigned render_threads();

// How the parallel renderer shares out the tiles of the sequential renderer: origins in the
// sequential order, and for each tile the later tiles that must wait for it; `order` hands
// every tile out after those it waits for.
struct TileLayout {
  std::int16_t size;
  std::vector<std::array<std::int16_t, 2>> origins;
  std::vector<std::vector<int>> successors;
  std::vector<int> order;
};
TileLayout tile_layout(int max_x, int max_y, bool quickdraw);
