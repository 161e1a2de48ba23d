#pragma once
// Double-double arithmetic (a value as an unevaluated sum hi + lo, about 106 bits), just
// enough for the argument of a complex value to some 2^-104: the colour decision near a
// boundary. Ours rather than a library's: the packaged one (libqd) cannot be installed for
// two architectures at once, which the cross build needs.
#include <cmath>

#include "arith/exact_double.h"

namespace zin::dd {

struct Value {
  double hi = 0, lo = 0;
};

inline Value from_sum(double a, double b) {
  Value v;
  exact::two_sum(a, b, v.hi, v.lo);
  return v;
}

inline Value operator+(Value a, Value b) {
  double s, e, t, f;
  exact::two_sum(a.hi, b.hi, s, e);
  exact::two_sum(a.lo, b.lo, t, f);
  e += t;
  double h, l;
  exact::two_sum(s, e, h, l);
  l += f;
  return from_sum(h, l);
}

inline Value operator-(Value a) { return {-a.hi, -a.lo}; }
inline Value operator-(Value a, Value b) { return a + -b; }

inline Value operator*(Value a, Value b) {
  double p, e;
  exact::two_product(a.hi, b.hi, p, e);
  e += a.hi * b.lo + a.lo * b.hi;
  return from_sum(p, e);
}

inline Value operator*(Value a, double b) { return a * Value{b, 0}; }

inline Value operator/(Value a, Value b) {
  const double q1 = a.hi / b.hi;
  const Value r = a - b * q1;
  const double q2 = r.hi / b.hi;
  const Value r2 = r - b * q2;
  const double q3 = r2.hi / b.hi;
  return from_sum(q1, q2) + Value{q3, 0};
}

// sin and cos of |x| <= pi/4 by their series to the 31st power (terms below 2^-106).
inline void sin_cos_reduced(Value x, Value& s, Value& c) {
  const Value x2 = x * x;
  // Horner from the top: sin x = x (1 - x^2/(2*3) (1 - x^2/(4*5) (...))).
  Value sin_sum{1, 0}, cos_sum{1, 0};
  for (int n = 30; n >= 2; n -= 2) {
    sin_sum = Value{1, 0} - x2 * sin_sum / Value{static_cast<double>(n * (n + 1)), 0};
    cos_sum = Value{1, 0} - x2 * cos_sum / Value{static_cast<double>((n - 1) * n), 0};
  }
  s = x * sin_sum;
  c = cos_sum;
}

// The argument of (re, im), both finite and not both zero, to about 2^-104: the double
// atan2 refined by the angle left after turning the point back by it.
inline Value atan2(double im, double re) {
  // Scaled by one power of two to lie near 1 (the angle does not change).
  const int scale = -std::max(std::ilogb(re == 0 ? im : re), std::ilogb(im == 0 ? re : im));
  re = std::ldexp(re, scale);
  im = std::ldexp(im, scale);
  const double theta = std::atan2(im, re);
  // theta - k pi/2 with pi/2 in three parts: the reduced angle to 2^-106.
  const double k = std::nearbyint(theta / 1.5707963267948966);
  Value x = from_sum(theta, -k * 1.5707963267948966);
  x = x - Value{k * 6.123233995736766e-17, 0} - Value{k * -1.4973849048591698e-33, 0};
  Value s, c;
  sin_cos_reduced(x, s, c);
  Value sin_theta = s, cos_theta = c;
  switch (static_cast<int>(k)) {
    case 1:
    case -3:
      sin_theta = c, cos_theta = -s;
      break;
    case 2:
    case -2:
      sin_theta = -s, cos_theta = -c;
      break;
    case -1:
    case 3:
      sin_theta = -c, cos_theta = s;
      break;
    default:
      break;
  }
  // (re, im) turned by -theta: the remaining angle is tiny, its arc tangent its tangent.
  const Value along = cos_theta * re + sin_theta * im;
  const Value across = cos_theta * im - sin_theta * re;
  const double delta = across.hi / along.hi;
  return from_sum(theta, delta);
}

}  // namespace zin::dd
