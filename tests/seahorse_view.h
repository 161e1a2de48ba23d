#pragma once
// The deep view of the benchmarks and the slow pictures of the tests: seahorse valley
// (centre 0.743643887 - 0.131825904i, 0.003 wide at 1024 x 768). At 2000 iterations plain
// double arithmetic changes about 500 of its pixels.
#include <cstdint>

#include "program/parameters.h"

inline void set_seahorse_view_at(std::int16_t max_iterations) {
  Parameters.x_start = 0x1.7bfa48p-1f;
  Parameters.y_start = -0x1.10489p-3f;
  Parameters.x_step = 0x1.8999b2p-19f;
  Parameters.y_step = 0x1.89ba8ap-19f;
  Parameters.max_iterations = max_iterations;
}

// The benchmarks' deep view.
inline void set_seahorse_view() { set_seahorse_view_at(2000); }
