#pragma once
// The complex value of the iteration: two doubles. Every operation is carried in extended
// precision (long double) and rounded to double where its result is stored, as the x87 FPU
// of the original did; plain double arithmetic changes pixels near the boundary.
#include <cmath>

struct Complex {
  double re;
  double im;
};

inline Complex operator*(Complex a, Complex b) {
  const long double re =
      static_cast<long double>(a.re) * b.re - static_cast<long double>(a.im) * b.im;
  const long double im =
      static_cast<long double>(a.im) * b.re + static_cast<long double>(a.re) * b.im;
  return {static_cast<double>(re), static_cast<double>(im)};
}

inline Complex operator+(Complex a, Complex b) {
  return {static_cast<double>(static_cast<long double>(a.re) + b.re),
          static_cast<double>(static_cast<long double>(a.im) + b.im)};
}

// sqrt(re^2 + im^2) itself, not its square: the escape test compares it with the bailout.
inline long double modulus(Complex z) {
  return std::sqrt(static_cast<long double>(z.re) * z.re + static_cast<long double>(z.im) * z.im);
}

// 0 for 0 (either sign of zero), else the arc tangent of im over re in [-pi, pi].
inline long double argument(Complex z) {
  if (z.re == 0 && z.im == 0) return 0.0L;
  return std::atan2(static_cast<long double>(z.im), static_cast<long double>(z.re));
}
