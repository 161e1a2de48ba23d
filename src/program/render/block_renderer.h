#pragma once
// program/render/: the escape-time kernel, its SIMD lanes and the block renderers.
// The adaptive block renderer: draws the current view into the open graphics screen, or
// stops early, leaving the key unread, when a key is pending.
#include <cstdint>

// Computed on the render threads across the SIMD lanes and drawn in the one-thread order:
// the picture, the questions for a key and where a key stops it are the reference's.
void render_picture();
void render_block(std::int16_t x, std::int16_t y, std::int16_t s);

// The reference: tiles one after the other on the calling thread, one orbit at a time.
void render_picture_sequential();
