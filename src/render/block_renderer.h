#pragma once
// The adaptive block renderer: draws the current view into the open graphics screen, or
// stops early, leaving the key unread, when a key is pending.
#include <cstdint>

void render_picture();
void render_block(std::int16_t x, std::int16_t y, std::int16_t s);

// Pixels iterated (evaluations that reached the escape-time loop) since the program
// started; cheap enough to keep on.
std::uint64_t pixels_iterated();
