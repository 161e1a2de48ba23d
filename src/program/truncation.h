#pragma once
// Real-to-integer conversion as the program relies on it: truncate toward zero and keep the
// low 16 bits of the integer. Defined for every input: values past every integer range keep
// the low 16 bits of their exact integer value; NaN and infinities give 0.
#include <cstdint>

#include "arith/extended.h"

inline std::int16_t truncate_to_int16(const zin::Extended& value) {
  return value.truncate_to_int16();
}
