#pragma once
// The complex value of the iteration: two doubles. Every operation is carried in the x87's
// extended precision and rounded to double where its result is stored, as the FPU of the
// original did (plain double arithmetic changes pixels near the boundary). The kernel's own
// step is the fast form of the same arithmetic (arith/orbit_step.h).
#include "arith/extended.h"

struct Complex {
  double re;
  double im;
};

// (a.re b.re - a.im b.im, a.im b.re + a.re b.im), each part rounded once to double.
inline Complex operator*(Complex a, Complex b) {
  using zin::Extended;
  const Extended ar(a.re), ai(a.im), br(b.re), bi(b.im);
  return {(ar * br - ai * bi).to_double(), (ai * br + ar * bi).to_double()};
}

inline Complex operator+(Complex a, Complex b) {
  using zin::Extended;
  return {(Extended(a.re) + Extended(b.re)).to_double(),
          (Extended(a.im) + Extended(b.im)).to_double()};
}
