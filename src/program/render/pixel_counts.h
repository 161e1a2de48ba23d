#pragma once
// Counts of pixels iterated (evaluations that reached the escape-time loop) since the
// program started; cheap enough to keep on, safe to bump from worker threads.
#include <cstdint>

std::uint64_t pixels_iterated();
// Those of them on the screen. Blocks reaching past the edge evaluate pixels there too, and
// again at every visit, since an off-screen pixel always reads back as undrawn; an on-screen
// pixel is iterated at most once per picture.
std::uint64_t screen_pixels_iterated();
// One pixel iterated at (x, y) on the open screen.
void count_iterated(int x, int y);
// For renderers that count on their own and add their sums.
void add_pixels_iterated(std::uint64_t all, std::uint64_t off_screen);
