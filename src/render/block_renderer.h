#pragma once
// The adaptive block renderer: draws the current view into the open graphics screen, or
// stops early, leaving the key unread, when a key is pending.
#include <cstdint>

// On worker threads where that helps, else on this thread; the same picture either way.
void render_picture();
void render_block(std::int16_t x, std::int16_t y, std::int16_t s);

// Pixels iterated (evaluations that reached the escape-time loop) since the program
// started; cheap enough to keep on.
std::uint64_t pixels_iterated();
// Those of them on the screen. Blocks reaching past the edge evaluate pixels there too, and
// again at every visit, since an off-screen pixel always reads back as undrawn; an on-screen
// pixel is iterated at most once per picture.
std::uint64_t screen_pixels_iterated();
// For renderers that count on their own and add their sums.
void add_pixels_iterated(std::uint64_t all, std::uint64_t off_screen);
