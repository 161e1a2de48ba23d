#pragma once
// The escape-time kernel: z <- z*z + c from z0 = p with c = -p, and the mapping of its colour
// value to a palette index.
#include <cstdint>

#include "render/complex.h"

// The c of the iteration; evaluate_pixel sets it to minus the pixel's point before each
// evaluation, escape_value reads it. One per thread, so that workers drawing at once do not
// share it.
extern constinit thread_local Complex iteration_constant;

// Iterates from z: the iteration ratio i / max_iterations of an escaped point, 0.0 for one
// that reached the bound, or with argument colouring the argument of the final z over 6.28.
long double escape_value(Complex z);

// Up to four orbits (n in 1..4) iterated together, interleaved so that each hides the others'
// latency: values[k] is exactly escape_value(z[k]) with iteration_constant c[k].
void escape_values(const Complex* z, const Complex* c, int n, long double* values);

// trunc(255 - 255 * v) with its low 8 bits kept past 255 and 1 for anything at or below 0:
// a palette index in 1..255, never 0, which marks an undrawn pixel.
int palette_index(long double value);

// Plots the palette index of the pixel's point unless the pixel is already drawn (non-zero).
void evaluate_pixel(std::int16_t x, std::int16_t y);
