#pragma once
// The colour value an orbit ends with, kept exactly (what it is made of, not a rounded
// real), and its palette index: trunc(255 - 255 v) formed as the x87 forms it, its low
// 8 bits kept past 255, and 1 for anything at or below 0.
#include <cstdint>
#include <vector>

#include "program/render/complex.h"

struct ColourValue {
  enum class Kind : std::uint8_t {
    kZero,      // 0.0: the orbit reached the bound
    kRatio,     // iterations / max_iterations
    kArgument,  // arg(z) / 6.28
  };
  Kind kind = Kind::kZero;
  std::uint32_t iterations = 0;
  std::int16_t max_iterations = 0;
  Complex z{};
};

// The colour value of an orbit that ended at iteration i with z.
inline ColourValue colour_value(bool escaped, std::uint32_t i, Complex z,
                                std::int16_t max_iterations, bool argument_coloring) {
  ColourValue v;
  v.iterations = i;
  v.max_iterations = max_iterations;
  v.z = z;
  if (argument_coloring) {
    v.kind = ColourValue::Kind::kArgument;
  } else if (escaped) {
    v.kind = ColourValue::Kind::kRatio;
  }
  return v;
}

// A palette index in 1..255, never 0 (the mark of an undrawn pixel).
int palette_index(const ColourValue& value);

namespace zin {
// trunc(255 - 255 * i / n) with its low 16 bits kept, as the x87 gives it: the exact
// rational truncated (n != 0).
std::int16_t count_colour_trunc(std::uint32_t i, std::int16_t n);
// trunc(255 - 255 * (arg(re, im) / 6.28)) with its low 16 bits kept. `slow_paths` counts
// the cases decided in double-double (for the tests and the benchmark).
std::int16_t argument_colour_trunc(double re, double im);
std::uint64_t argument_slow_paths();
// The 16-bit truncation to a palette index.
int wrap_colour(std::int16_t colour);
// The palette index of an escape at each iteration 0 .. n + 1 for a bound n >= 0 (n + 2
// entries), as palette_index gives it, without a division per entry.
std::vector<std::uint8_t> count_colour_table(std::int16_t n);
}  // namespace zin
