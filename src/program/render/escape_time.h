#pragma once
// The escape-time kernel: z <- z*z + c from z0 = p with c = -p, and the mapping of its colour
// value to a palette index.
#include <cstdint>

#include "program/render/colour_value.h"
#include "program/render/complex.h"

// The c of the iteration; evaluate_pixel sets it to minus the pixel's point before each
// evaluation, escape_value reads it. One per thread, so that workers drawing at once do not
// share it.
extern constinit thread_local Complex iteration_constant;

// Iterates from z: the iteration ratio i / max_iterations of an escaped point, 0.0 for one
// that reached the bound, or with argument colouring the argument of the final z over 6.28,
// each kept exactly (palette_index turns it into a colour).
ColourValue escape_value(Complex z);

// Any number of orbits, iterated across the SIMD lanes of this CPU: values[k] is exactly
// escape_value(z[k]) with iteration_constant c[k].
void escape_values(const Complex* z, const Complex* c, int n, ColourValue* values);

// Plots the palette index of the pixel's point unless the pixel is already drawn (non-zero).
void evaluate_pixel(std::int16_t x, std::int16_t y);
// The same for any coordinates a block reaches (past 32767 on the largest screens).
void evaluate_pixel_at(int x, int y);
