#pragma once
// Orbits of z <- z*z + c to their end, one at a time or across the SIMD lanes of the CPU.
#include <atomic>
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
};
OrbitSettings current_orbit_settings();

inline ColourValue orbit_value(Complex z, Complex c, const OrbitSettings& s) {
  // The counter is wider than 16 bits so that the bound 65535 (max_iterations -1) is passed
  // and the loop ends.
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
};

// Iterates the source's orbits across the lanes, each lane taking the next pending orbit as
// soon as its own ends, until none is pending and every lane is idle (true) or `stop`
// becomes true (false, soon after; unfinished orbits are never reported done).
bool stream_orbits(OrbitSource& source, const OrbitSettings& s,
                   const std::atomic<bool>* stop = nullptr);

// The SIMD target orbit_values uses on this CPU, e.g. "AVX2".
const char* orbit_lanes_target();
// The targets this CPU can run, best first, as Highway's target bits; and, for the tests and
// the benchmark, making orbit_values use one of them (0: the best again).
std::vector<std::int64_t> orbit_lanes_targets();
void use_orbit_lanes_target(std::int64_t target);
// a * b - c as the lanes compute it: with contraction off, never fused (for the tests).
double orbit_lanes_contraction_probe(double a, double b, double c);
