#pragma once
// The x87 itself, where long double is its 80-bit format: the reference the emulation is
// checked against. Elsewhere the tests that need it are skipped.
#include <cfloat>
#include <cmath>
#include <cstdint>

#if LDBL_MANT_DIG == 64
#define ZIN_X87_REFERENCE 1

namespace x87 {

inline void step(double re, double im, double c_re, double c_im, double& out_re, double& out_im) {
  const long double x = static_cast<long double>(re) * re - static_cast<long double>(im) * im;
  const long double y = static_cast<long double>(im) * re + static_cast<long double>(re) * im;
  out_re = static_cast<double>(static_cast<long double>(static_cast<double>(x)) + c_re);
  out_im = static_cast<double>(static_cast<long double>(static_cast<double>(y)) + c_im);
}

inline bool escaped(double re, double im, int bailout) {
  const long double m = static_cast<long double>(re) * re + static_cast<long double>(im) * im;
  return !(std::sqrt(m) < static_cast<long double>(bailout));
}

// The old conversion: truncate toward zero, low 16 bits.
inline std::int16_t truncate_to_int16(long double value) {
  if (value > -2147483649.0L && value < 2147483648.0L) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(value)));
  }
  if (!std::isfinite(value)) return 0;
  const long double low = std::fmod(std::trunc(value), 65536.0L);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::int32_t>(low)));
}

}  // namespace x87
#endif
