#pragma once
// Real-to-integer conversion as the program relies on it: truncate toward zero and keep the
// low 16 bits of the integer. Defined for every input: values past every integer range keep
// the low 16 bits of their exact integer value, which fmodl finds exactly; NaN gives 0.
#include <cmath>
#include <cstdint>

inline std::int16_t truncate_to_int16(long double value) {
  // Within int32 the cast truncates toward zero by itself (and is defined); NaN fails both
  // comparisons.
  if (value > -2147483649.0L && value < 2147483648.0L) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(value)));
  }
  if (!std::isfinite(value)) return 0;
  const long double low = std::fmod(std::trunc(value), 65536.0L);  // exact, |low| < 65536
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(low)));
}
