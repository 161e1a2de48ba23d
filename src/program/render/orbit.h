#pragma once
// Orbits of z <- z*z + c to their end, one at a time or across the SIMD lanes of the CPU.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "arith/orbit_step.h"
#include "program/render/colour_value.h"
#include "program/render/complex.h"

// What every orbit of one picture shares, taken from Parameters once.
struct OrbitSettings {
  zin::EscapeTest test;
  std::uint32_t bound;  // max_iterations' 16-bit pattern, compared unsigned
  std::int16_t max_iterations;
  bool argument_coloring;
  // Below this modulus no z escapes; 0 with argument colouring or a bailout at or below 0,
  // where no interior trap is used.
  double trap_reach = 0;
};
OrbitSettings current_orbit_settings();

// Steps the kernel has made since the program started, and the iterations its orbits
// counted (the steps they would have cost without cycle detection); for the benchmarks.
struct OrbitWork {
  std::uint64_t steps = 0;
  std::uint64_t iterations = 0;
};
OrbitWork orbit_work();
void add_orbit_work(std::uint64_t steps, std::uint64_t iterations);

// Cycle detection. The orbit's whole state is z, two stored doubles (c is fixed), and every
// step is a function of their bits. So if z_i equals an earlier z_j bit for bit, with no
// escape up to i <= bound, then z_(n+p) = z_n for every n >= j (p = i - j): each later z is
// one of z_(j+1) .. z_i, all tested and none escaped (j + 1 >= 1), so the orbit runs to the
// bound. It ends at i = bound + 1 with z_(bound+1) = z_(i + (bound + 1 - i) mod p): from z_i,
// (bound + 1 - i) mod p more steps. Bits, not ==: +0 and -0 are equal but step differently.
// The saved z is Brent's: the start, then the z at each power of two from kFirstSave on
// (earlier saves would cost more than they find: most orbits escape within some dozens).
namespace zin {

constexpr std::uint32_t kFirstSave = 64;

inline bool same_bits(Complex a, Complex b) {
  return exact::bits_of(a.re) == exact::bits_of(b.re) &&
         exact::bits_of(a.im) == exact::bits_of(b.im);
}

// The end of an orbit whose z at iteration i repeats the one at iteration j < i; `steps`
// counts the steps made. Only argument colouring reads the final z: with count colouring
// the value is 0.0 whatever z is, and z is left at z_i.
inline ColourValue periodic_orbit_value(Complex z, Complex c, std::uint32_t i, std::uint32_t j,
                                        const OrbitSettings& s, std::uint64_t& steps) {
  if (s.argument_coloring) {
    for (std::uint32_t n = (s.bound + 1 - i) % (i - j); n > 0; --n, ++steps)
      step(z.re, z.im, c.re, c.im, z.re, z.im);
  }
  return colour_value(false, s.bound + 1, z, s.max_iterations, s.argument_coloring);
}

// Interior traps. Inside the main cardioid z*z + c has an attracting fixed point, inside the
// bulb left of it an attracting 2-cycle, and the orbit creeps toward them for thousands of
// steps before its bits repeat. interior_trap finds a disk about the fixed point (or one
// point of the cycle) and proves, with the rounding of every step bounded, that a rounded
// orbit once in it stays in it (or in the cycle's disks) with no z that escapes: such an
// orbit runs to the bound. Only colouring by count takes that end: argument colouring reads
// the z at the bound. The disk is the centre and its squared radius, drawn in a little; a
// limit of 0 traps nothing.
struct InteriorTrap {
  double re = 0, im = 0;
  double limit = 0;
};
InteriorTrap interior_trap(Complex c, const OrbitSettings& s);

inline bool trapped(const InteriorTrap& t, Complex z) {
  const double dr = z.re - t.re, di = z.im - t.im;
  return dr * dr + di * di < t.limit;
}

// Any other attracting cycle, once z has come near an earlier z `period` steps before:
// the cycle's point near z (by Newton's method) and its trap, proved the same way with the
// cycle's points as the chain's centres; a limit of 0 where it cannot be proved. Costs some
// `period` steps, so long periods are not tried.
constexpr std::uint32_t kMaxTrapPeriod = 256;
InteriorTrap cycle_trap(Complex z, Complex c, std::uint32_t period, const OrbitSettings& s);
// How near a z must come to the saved one (in both parts) to look for that cycle; after a
// look that fails, how much nearer it must come for the next.
constexpr double kNearRepeat = 0x1p-10;
inline double nearer_repeat(Complex z, Complex saved) {
  return std::fmax(std::fabs(z.re - saved.re), std::fabs(z.im - saved.im)) * 0x1p-4;
}

// The end of an orbit proved to run to the bound (count colouring only).
inline ColourValue bounded_orbit_value(Complex z, const OrbitSettings& s) {
  return colour_value(false, s.bound + 1, z, s.max_iterations, false);
}

}  // namespace zin

inline ColourValue orbit_value(Complex z, Complex c, const OrbitSettings& s) {
  // The counter is wider than 16 bits so that the bound 65535 (max_iterations -1) is passed
  // and the loop ends.
  std::uint32_t i = 0;
  Complex saved = z;
  std::uint32_t saved_at = 0, save_at = zin::kFirstSave;
  zin::InteriorTrap trap = zin::interior_trap(c, s);
  const double near_repeat = s.trap_reach > 0 ? zin::kNearRepeat : 0;
  double near = near_repeat;
  for (;;) {
    ++i;
    zin::step(z.re, z.im, c.re, c.im, z.re, z.im);
    const bool escaped = zin::escaped(s.test, z.re, z.im);
    if (escaped || i > s.bound) {
      add_orbit_work(i, i);
      return colour_value(escaped, i, z, s.max_iterations, s.argument_coloring);
    }
    if (zin::same_bits(z, saved)) {
      std::uint64_t steps = i;
      const ColourValue v = zin::periodic_orbit_value(z, c, i, saved_at, s, steps);
      add_orbit_work(steps, v.iterations);
      return v;
    }
    if (zin::trapped(trap, z)) {
      add_orbit_work(i, s.bound + 1);
      return zin::bounded_orbit_value(z, s);
    }
    if (std::fabs(z.re - saved.re) <= near && std::fabs(z.im - saved.im) <= near) {
      const zin::InteriorTrap found = zin::cycle_trap(z, c, i - saved_at, s);
      if (zin::trapped(found, z)) {
        add_orbit_work(i, s.bound + 1);
        return zin::bounded_orbit_value(z, s);
      }
      if (found.limit > 0) trap = found;
      near = zin::nearer_repeat(z, saved);
    }
    if (i == save_at) saved = z, saved_at = i, save_at *= 2, near = near_repeat;
  }
}

// The same value without cycle detection: every step to the end (the tests' reference).
inline ColourValue plain_orbit_value(Complex z, Complex c, const OrbitSettings& s) {
  std::uint32_t i = 0;
  bool escaped;
  do {
    ++i;
    zin::step(z.re, z.im, c.re, c.im, z.re, z.im);
    escaped = zin::escaped(s.test, z.re, z.im);
  } while (!escaped && i <= s.bound);
  return colour_value(escaped, i, z, s.max_iterations, s.argument_coloring);
}

// values[k] = orbit_value(z[k], c[k], s) for every k, the orbits spread over the lanes of
// the best SIMD target this CPU has, each lane taking the next orbit when its own ends.
// When `stop` becomes true it returns false soon after, the orbits not finished left with
// 0 iterations (a finished orbit has made at least one).
bool orbit_values(const Complex* z, const Complex* c, int n, ColourValue* values,
                  const OrbitSettings& s, const std::atomic<bool>* stop = nullptr);

// Where stream_orbits takes its orbits and leaves their values; done may make more pending.
class OrbitSource {
 public:
  virtual ~OrbitSource() = default;
  // The next orbit to start (z, c and the caller's id); false when none is pending now.
  virtual bool next(Complex& z, Complex& c, int& id) = 0;
  virtual void done(int id, const ColourValue& value) = 0;
  // True when the caller wants some result now (asked after each batch of ends): the stream
  // then returns, its orbits kept for the next call when it was given a StreamLanes.
  virtual bool pause() { return false; }
};

// The lanes' orbits between two calls of stream_orbits, so that a caller that draws each
// result as it comes does not let the lanes run dry at every return.
struct StreamLanes {
  static constexpr int kMax = 32;  // 4 vectors of 8 doubles
  int live = 0;
  int lanes = 0;  // of the target that left them
  double re[kMax], im[kMax], c_re[kMax], c_im[kMax], count[kMax];
  double saved_re[kMax], saved_im[kMax], save_at[kMax], near[kMax];
  double trap_re[kMax], trap_im[kMax], trap_limit[kMax];
  int orbit[kMax];
};

// Iterates the source's orbits across the lanes, each lane taking the next pending orbit as
// soon as its own ends, until none is pending and every lane is idle or the source pauses
// it (true), or `stop` becomes true (false, soon after; unfinished orbits are never reported
// done). With `kept`, a pause leaves the lanes there and the next call goes on with them.
bool stream_orbits(OrbitSource& source, const OrbitSettings& s,
                   const std::atomic<bool>* stop = nullptr, StreamLanes* kept = nullptr);

// The SIMD target orbit_values uses on this CPU, e.g. "AVX2".
const char* orbit_lanes_target();
// The targets this CPU can run, best first, as Highway's target bits; and, for the tests and
// the benchmark, making orbit_values use one of them (0: the best again).
std::vector<std::int64_t> orbit_lanes_targets();
void use_orbit_lanes_target(std::int64_t target);
// a * b - c as the lanes compute it: with contraction off, never fused (for the tests).
double orbit_lanes_contraction_probe(double a, double b, double c);
