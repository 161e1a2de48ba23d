#pragma once
// program/render/: the escape-time kernel, its SIMD lanes and the block renderers.
// The adaptive block renderer: draws the current view into the open graphics screen, or
// stops early, leaving the key unread, when a key is pending.
#include <cstdint>

// On worker threads where that helps, else on this thread; the same picture either way.
void render_picture();
void render_block(std::int16_t x, std::int16_t y, std::int16_t s);

// The reference: tiles one after the other on the calling thread.
void render_picture_sequential();
