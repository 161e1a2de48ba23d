// Interior traps (see orbit.h): disks about the attracting cycle of z*z + c that a rounded
// orbit, once in one, provably never leaves nor escapes from. Each is proved before it is
// used, for the x87's step with its rounding bounded; the centres need only be near the
// cycle (computed in double, or the orbit's own points), the proof takes their error in.
#include <algorithm>
#include <array>
#include <cmath>

#include "program/render/orbit.h"

namespace zin {
namespace {

// |z_(n+1) - (z_n^2 + c)| for the x87's step when every part of z and c is at most 2: each
// product is off by 2^-64 of itself, the difference or sum and each part plus c's by at most
// 2^-64 + 2^-53 of their magnitudes (at most 8 + 2): under 2^-48 in each part. Taken 16 times.
constexpr double kStepError = 0x1p-44;
// What the bounds below lose to their own rounding (terms of at most some units, a few
// roundings each), taken far over.
constexpr double kSlack = 0x1p-40;

// |a| from above: the root of the rounded sum is within some 2^-52 of it (far from the ends
// of the range; an underflow loses less than the slack added to every bound).
double modulus(Complex a) { return std::sqrt(a.re * a.re + a.im * a.im) * (1 + kSlack); }

// An upper bound of |a^2 + c - b|.
double residual(Complex a, Complex c, Complex b) {
  const double re = a.re * a.re - a.im * a.im + c.re - b.re;
  const double im = 2 * a.re * a.im + c.im - b.im;
  return std::sqrt(re * re + im * im) * (1 + kSlack) + kSlack;
}

// The trap about centres[0] of radius r, if the disks about the centres (a cycle) are
// proved to hold the orbit: for |z - b_k| <= r_k, z^2 + c - b_(k+1) = (b_k^2 + c - b_(k+1)) +
// 2 b_k u + u^2 with u = z - b_k, so the rounded step lands within r_(k+1) = residual +
// 2|b_k| r_k + r_k^2 + kStepError of b_(k+1); the last must come back within r_0. No point
// of any disk may reach `reach`, so none escapes on the way.
InteriorTrap proved_trap(const Complex* centres, int period, Complex c, double r, double reach) {
  double radius = r;
  for (int k = 0; k < period; ++k) {
    const Complex b = centres[k];
    const double size = modulus(b);
    if (!(size + radius < reach)) return {};
    const double next = residual(b, c, centres[(k + 1) % period]) + 2 * size * radius +
                        radius * radius + kStepError;
    radius = next * (1 + kSlack);
  }
  if (!(radius <= r)) return {};
  // The lanes compare the squared distance computed in double, which may fall short of the
  // true one by some 2^-52 of it: the limit lies that far inside r^2.
  const double inner = r * (1 - kSlack);
  return {centres[0].re, centres[0].im, inner * inner};
}

// The principal square root, to some units in the last place (the proofs take the centres'
// error in).
Complex square_root(Complex a) {
  const double r = std::sqrt(a.re * a.re + a.im * a.im);
  if (a.re >= 0) {
    const double t = std::sqrt((r + a.re) / 2);
    return {t, t > 0 ? a.im / (2 * t) : 0};
  }
  const double t = std::sqrt((r - a.re) / 2);
  return {std::fabs(a.im) / (2 * t), std::copysign(t, a.im)};
}

InteriorTrap trap_of_cycle(const Complex* centres, int period, Complex c, double reach) {
  double multiplier = 1;
  for (int k = 0; k < period; ++k) multiplier *= 2 * modulus(centres[k]);
  if (!(multiplier < 1)) return {};
  // The widest disk catches the orbit soonest: within 1 - multiplier of a fixed point the
  // distance shrinks at every step. Smaller ones where the squares or the rounding spill over.
  for (double share : {0.9375, 0.5, 0.125, 0.03125, 0x1p-8}) {
    const InteriorTrap trap = proved_trap(centres, period, c, (1 - multiplier) * share, reach);
    if (trap.limit > 0) return trap;
  }
  return {};
}

}  // namespace

InteriorTrap cycle_trap(Complex z, Complex c, std::uint32_t period, const OrbitSettings& s) {
  if (period == 0 || period > kMaxTrapPeriod || !(s.trap_reach > 0) ||
      !(std::fabs(c.re) <= 2 && std::fabs(c.im) <= 2))
    return {};
  // Newton's method on f^p(w) - w from z, in double: the point of the cycle nearest z.
  double w_re = z.re, w_im = z.im;
  for (int n = 0; n < 12; ++n) {
    double v_re = w_re, v_im = w_im, d_re = 1, d_im = 0;
    for (std::uint32_t k = 0; k < period; ++k) {
      const double e_re = 2 * (v_re * d_re - v_im * d_im), e_im = 2 * (v_re * d_im + v_im * d_re);
      d_re = e_re, d_im = e_im;
      const double u_re = v_re * v_re - v_im * v_im + c.re, u_im = 2 * v_re * v_im + c.im;
      v_re = u_re, v_im = u_im;
    }
    // Far from an attracting cycle (or where Newton's method strays): no trap this time.
    if (!(d_re * d_re + d_im * d_im < 4)) return {};
    // (f^p(w) - w) / ((f^p)'(w) - 1)
    const double n_re = v_re - w_re, n_im = v_im - w_im, m_re = d_re - 1, m_im = d_im;
    const double m2 = m_re * m_re + m_im * m_im;
    if (!(m2 > 0)) return {};  // a multiplier of 1: no cycle to find here
    const double s_re = (n_re * m_re + n_im * m_im) / m2, s_im = (n_im * m_re - n_re * m_im) / m2;
    w_re -= s_re, w_im -= s_im;
    if (!(std::fabs(s_re) + std::fabs(s_im) > 0x1p-50)) break;  // settled, or NaN
  }
  std::array<Complex, kMaxTrapPeriod> cycle;
  cycle[0] = {w_re, w_im};
  for (std::uint32_t k = 1; k < period; ++k) {
    const Complex a = cycle[k - 1];
    cycle[k] = {a.re * a.re - a.im * a.im + c.re, 2 * a.re * a.im + c.im};
  }
  return trap_of_cycle(cycle.data(), static_cast<int>(period), c, s.trap_reach);
}

InteriorTrap interior_trap(Complex c, const OrbitSettings& s) {
  if (!(s.trap_reach > 0) || !(std::fabs(c.re) <= 2 && std::fabs(c.im) <= 2)) return {};
  // Which of the two the point lies in (to rounding; the proof decides): every orbit asks,
  // so the tests are the cheap ones, and points outside cost nothing more.
  const double x = c.re - 0.25, y2 = c.im * c.im;
  const double q = x * x + y2;
  if (q * (q + x) < 0.25 * y2) {
    const Complex root = square_root({1 - 4 * c.re, -4 * c.im});
    const Complex centre{(1 - root.re) / 2, -root.im / 2};
    const InteriorTrap trap = trap_of_cycle(&centre, 1, c, s.trap_reach);
    if (trap.limit > 0) return trap;
  }
  if ((c.re + 1) * (c.re + 1) + y2 < 0.0625) {
    const Complex root = square_root({-3 - 4 * c.re, -4 * c.im});
    const Complex cycle[2] = {{(-1 + root.re) / 2, root.im / 2},
                              {(-1 - root.re) / 2, -root.im / 2}};
    return trap_of_cycle(cycle, 2, c, s.trap_reach);
  }
  return {};
}

}  // namespace zin
