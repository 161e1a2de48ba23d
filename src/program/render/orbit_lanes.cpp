// The orbit step of arith/orbit_step.h across SIMD lanes, compiled for every target Highway
// offers (AVX-512, AVX2, SSE4, NEON, WebAssembly SIMD, and a portable emulation), the
// best one the CPU has chosen at run time. A lane whose orbit ends, repeats its saved z (the
// cycle detection of orbit.h) or whose step the fast path cannot vouch for, is handled in
// scalar code and, if it ended, refilled with the next orbit, so the lanes stay busy to the
// last few orbits.
// Scalable vectors (SVE, RVV) cannot be kept in arrays, which the side-by-side steps need:
// aarch64 takes NEON.
#if defined(__EMSCRIPTEN__) && defined(__wasm_simd128__)
// Highway has no double lanes in WebAssembly: the page's one target is Highway's operations
// over the compiler's vectors.
#include "program/render/wasm_lanes.h"
#else
#ifndef HWY_DISABLED_TARGETS
#define HWY_DISABLED_TARGETS (HWY_SVE | HWY_SVE2 | HWY_SVE_256 | HWY_SVE2_128 | HWY_RVV)
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "program/render/orbit_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>
#endif

#include <algorithm>

#include "program/render/orbit.h"

HWY_BEFORE_NAMESPACE();
namespace zin {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

HWY_INLINE void TwoSum(V a, V b, V& s, V& e) {
  s = a + b;
  const V bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// h + l = a * b exactly. Highway's MulSub is fused only where the target has FMA; elsewhere
// (SSE4, WebAssembly, the emulation) the factors are split.
HWY_INLINE void TwoProduct(D d, V a, V b, V& h, V& l) {
  h = a * b;
#if HWY_NATIVE_FMA && !defined(ZIN_EXACT_PRODUCT_SPLIT)
  (void)d;
  l = hn::MulSub(a, b, h);
#else
  const V splitter = hn::Set(d, 134217729.0);  // 2^27 + 1
  const V ta = splitter * a, tb = splitter * b;
  const V ah = ta - (ta - a), bh = tb - (tb - b);
  const V al = a - ah, bl = b - bh;
  l = (((ah * bh - h) + ah * bl) + al * bh) + al * bl;
#endif
}

// The binade of h, without the adjustment of exact::grid_binade for a value just below a
// power of two: there the 64-bit value of a square cannot lie (no double's square falls
// within 2^-54 below a power of two), and the stores of a product, a difference or a sum
// round it to that power of two on either grid.
HWY_INLINE V Binade(D d, V h) {
  const hn::RebindToUnsigned<D> du;
  return hn::BitCast(d, hn::And(hn::BitCast(du, h), hn::Set(du, 0x7FF0000000000000ull)));
}

HWY_INLINE V RoundToGrid(D d, V l, V binade) {
  const V rounder = binade * hn::Set(d, 0x1.8p-11);
  return (l + rounder) - rounder;
}

HWY_INLINE V StoreDouble(D d, V h, V r) { return hn::IfThenElse(hn::Eq(r, hn::Zero(d)), h, h + r); }

// s + e = a - b exactly.
HWY_INLINE void TwoDifference(V a, V b, V& s, V& e) {
  s = a - b;
  const V bb = s - a;
  e = (a - (s - bb)) - (b + bb);
}

HWY_INLINE void Product64(D d, V a, V b, V& h, V& r) {
  V l;
  TwoProduct(d, a, b, h, l);
  r = RoundToGrid(d, l, Binade(d, h));
}

// exact::step_fast for K vectors of orbits, each statement for all K at once so that their
// long chains interleave; `ok` clear where it cannot vouch.
#define ZIN_EACH _Pragma("GCC unroll 8") for (int k = 0; k < K; ++k)
template <int K>
HWY_INLINE void Step(D d, const V* re, const V* im, const V* c_re, const V* c_im, V* out_re,
                     V* out_im, hn::Mask<D>* ok) {
  const V tiny = hn::Set(d, 0x1p-400);
  const V zero = hn::Zero(d);
  const V margin = hn::Set(d, 0x1p-64 - 0x1p-90);
  // Non-escaped values are below the bailout and starts are floats, so only the lower end
  // of the fast range needs a test here; constants are checked when a lane is filled.
  ZIN_EACH {
    ok[k] = hn::And(hn::Or(hn::Gt(hn::Abs(re[k]), tiny), hn::Eq(re[k], zero)),
                    hn::Or(hn::Gt(hn::Abs(im[k]), tiny), hn::Eq(im[k], zero)));
  }
  V ph[K], pr[K], qh[K], qr[K], mh[K], mr[K], y[K];
  ZIN_EACH Product64(d, re[k], re[k], ph[k], pr[k]);
  ZIN_EACH Product64(d, im[k], im[k], qh[k], qr[k]);
  ZIN_EACH Product64(d, re[k], im[k], mh[k], mr[k]);
  ZIN_EACH {
    y[k] = StoreDouble(d, mh[k], mr[k]);
    y[k] = y[k] + y[k];
  }
  V s[K], e[K], t[K], te[K], l[K], le[K], s2[K], l2[K], x[K];
  ZIN_EACH TwoDifference(ph[k], qh[k], s[k], e[k]);
  ZIN_EACH TwoDifference(pr[k], qr[k], t[k], te[k]);
  ZIN_EACH TwoSum(e[k], t[k], l[k], le[k]);
  ZIN_EACH TwoSum(s[k], l[k], s2[k], l2[k]);
  // w = le + te is non-zero only when e is (then ph - qh was inexact, |s2| > ph / 2, and le
  // is within 2^-50 double units of s2) or when qh < 2^-41 ph (then te is within 2^-53 of
  // pr): in both cases |w| < 2^-100 of s2's binade and rest is off by less than 2^-102 of
  // it, so a rounding that lies more than 2^-90 of the binade inside the half unit stands.
  ZIN_EACH {
    const V w = le[k] + te[k];
    const V rest = l2[k] + w;
    const V binade = Binade(d, s2[k]);
    const V r = RoundToGrid(d, rest, binade);
    ok[k] = hn::And(ok[k], hn::Or(hn::Eq(w, zero), hn::Lt(hn::Abs(rest - r), binade * margin)));
    // A zero difference is +0 (ph, qh >= 0 and s2 is +0 then): no sign of zero to keep.
    x[k] = s2[k] + r;
  }
  // x is never -0, so neither is x + c_re: no sign of zero to keep either.
  ZIN_EACH TwoSum(x[k], c_re[k], s[k], e[k]);
  ZIN_EACH out_re[k] = s[k] + RoundToGrid(d, e[k], Binade(d, s[k]));
  ZIN_EACH TwoSum(y[k], c_im[k], s[k], e[k]);
  ZIN_EACH out_im[k] = StoreDouble(d, s[k], RoundToGrid(d, e[k], Binade(d, s[k])));
}

// Vectors stepped side by side, so that the long chain of one step overlaps the others'.
constexpr int kVectors = 4;
constexpr int kMaxLanes = kVectors * HWY_MAX_BYTES / sizeof(double);
static_assert(kMaxLanes <= StreamLanes::kMax);

bool StreamOrbits(OrbitSource& source, const OrbitSettings& settings, const std::atomic<bool>* stop,
                  StreamLanes* kept) {
  const D d;
  const int per_vector = static_cast<int>(hn::Lanes(d));
  const int lanes = kVectors * per_vector;
  // A lane is live (orbit >= 0) or idle: an idle lane steps z = 0 with c = 0, its count -inf
  // and its saved z NaN so that it never asks for attention (but where every orbit escapes). Local
  // arrays and lambdas: as members of a class the lanes ran 5% slower.
  HWY_ALIGN double re[kMaxLanes], im[kMaxLanes], c_re[kMaxLanes], c_im[kMaxLanes];
  HWY_ALIGN double count[kMaxLanes];  // iterations made; -inf when idle
  // The z saved at iteration save_at / 2 (at 0, the start, while save_at is kFirstSave).
  HWY_ALIGN double saved_re[kMaxLanes], saved_im[kMaxLanes];
  HWY_ALIGN double save_at[kMaxLanes];  // the next power of two
  HWY_ALIGN double old_re[kMaxLanes], old_im[kMaxLanes], flags[kMaxLanes];
  HWY_ALIGN double trap_re[kMaxLanes], trap_im[kMaxLanes], trap_limit[kMaxLanes];
  // How near the real part must come to the saved one to try proving a cycle (0: only an
  // exact repeat gets through).
  HWY_ALIGN double near[kMaxLanes];
  const double near_repeat = settings.trap_reach > 0 ? kNearRepeat : 0;
  int orbit[kMaxLanes];
  int live = 0;
  int vectors = kVectors;  // stepped: the live orbits lie in the first of them
  OrbitWork work;
  // The arrays that hold a lane's orbit: moved whole when lanes are packed or kept.
#define ZIN_LANE_ARRAYS(X)                                                                  \
  X(re)                                                                                     \
  X(im)                                                                                     \
  X(c_re) X(c_im) X(count) X(saved_re) X(saved_im) X(save_at) X(near) X(trap_re) X(trap_im) \
      X(trap_limit) X(orbit)

  auto idle = [&](int j) {
    re[j] = im[j] = c_re[j] = c_im[j] = 0;
    saved_re[j] = saved_im[j] = NAN;
    trap_re[j] = trap_im[j] = trap_limit[j] = near[j] = 0;
    count[j] = -HUGE_VAL;
    save_at[j] = 0;
    orbit[j] = -1;
  };
  // The next pending orbit into idle lane j. Constants and starts outside the fast range
  // (non-finite views) go the scalar way.
  auto fill = [&](int j) {
    Complex z, c;
    int id;
    while (source.next(z, c, id)) {
      if (!(exact::in_fast_range(z.re) && exact::in_fast_range(z.im) &&
            exact::in_fast_range(c.re) && exact::in_fast_range(c.im))) {
        source.done(id, orbit_value(z, c, settings));
        continue;
      }
      re[j] = saved_re[j] = z.re;
      im[j] = saved_im[j] = z.im;
      c_re[j] = c.re;
      c_im[j] = c.im;
      const InteriorTrap trap = interior_trap(c, settings);
      trap_re[j] = trap.re;
      trap_im[j] = trap.im;
      trap_limit[j] = trap.limit;
      near[j] = near_repeat;
      count[j] = 0;
      save_at[j] = kFirstSave;
      orbit[j] = id;
      ++live;
      return;
    }
  };
  auto fill_idle = [&] {
    for (int j = 0; j < lanes; ++j) {
      if (orbit[j] < 0) fill(j);
    }
  };
  auto save = [&](int j) {
    saved_re[j] = re[j], saved_im[j] = im[j];
    save_at[j] *= 2;
    near[j] = near_repeat;
  };
  auto saved_iteration = [&](int j) {
    const auto at = static_cast<std::uint32_t>(save_at[j]);
    return at > kFirstSave ? at / 2 : 0;
  };
  auto end = [&](int j, const ColourValue& value) {
    work.iterations += value.iterations;
    const int id = orbit[j];
    --live;
    idle(j);
    source.done(id, value);
    fill(j);
  };

  // One step of the first K vectors; which of them have a lane that needs settling. Flags of such a
  // lane: 4 the step not vouched for, else 1 (ended, the escape test undecided, z == the
  // saved z, or z in its trap). The z of a power of two is saved here in the lanes that need
  // nothing else.
  const V below = hn::Set(d, settings.test.below);
  const V bound = hn::Set(d, static_cast<double>(settings.bound));
  const V one = hn::Set(d, 1.0);
  const V near_repeat_v = hn::Set(d, near_repeat);
  auto step_vectors = [&]<int K>() {
    V zr[K], zi[K], cr[K], ci[K], nr[K], ni[K];
    hn::Mask<D> ok[K];
    _Pragma("GCC unroll 8") for (int v = 0; v < K; ++v) {
      const int o = v * per_vector;
      zr[v] = hn::Load(d, re + o);
      zi[v] = hn::Load(d, im + o);
      cr[v] = hn::Load(d, c_re + o);
      ci[v] = hn::Load(d, c_im + o);
    }
    Step<K>(d, zr, zi, cr, ci, nr, ni, ok);
    unsigned attention = 0;  // a bit for each vector with a lane to settle
    _Pragma("GCC unroll 8") for (int v = 0; v < K; ++v) {
      const int o = v * per_vector;
      const V i = hn::Load(d, count + o) + one;
      const V m = nr[v] * nr[v] + ni[v] * ni[v];
      // On its way: surely not escaped (a NaN is not), within the bound, its step vouched for.
      const auto going = hn::And(hn::And(hn::Lt(m, below), hn::Le(i, bound)), ok[v]);
      // A repeat of the real part lets the lane through whatever its bits (NaNs have
      // escaped): settling compares both parts' bits.
      const V saved_re_v = hn::Load(d, saved_re + o);
      const V near_v = hn::Load(d, near + o);
      const auto repeat = hn::Le(
          hn::Max(hn::Abs(nr[v] - saved_re_v), hn::Abs(ni[v] - hn::Load(d, saved_im + o))), near_v);
      const V dr = nr[v] - hn::Load(d, trap_re + o), di = ni[v] - hn::Load(d, trap_im + o);
      const auto caught = hn::Lt(dr * dr + di * di, hn::Load(d, trap_limit + o));
      const auto needed = hn::Or(hn::Not(going), hn::Or(repeat, caught));
      // The z of a power of two saved where nothing else is needed, without a branch: a
      // rare one mispredicts at every save.
      const V next_save = hn::Load(d, save_at + o);
      const auto due = hn::AndNot(needed, hn::Eq(i, next_save));
      hn::Store(nr[v], d, re + o);
      hn::Store(ni[v], d, im + o);
      hn::Store(i, d, count + o);
      hn::Store(hn::IfThenElse(due, nr[v], saved_re_v), d, saved_re + o);
      hn::Store(hn::IfThenElse(due, ni[v], hn::Load(d, saved_im + o)), d, saved_im + o);
      hn::Store(hn::IfThenElse(due, next_save + next_save, next_save), d, save_at + o);
      hn::Store(hn::IfThenElse(due, near_repeat_v, near_v), d, near + o);
      if (!hn::AllFalse(d, needed)) {
        attention |= 1u << v;
        hn::Store(hn::IfThenElseZero(needed, hn::IfThenElse(ok[v], one, hn::Set(d, 4.0))), d,
                  flags + o);
        hn::Store(zr[v], d, old_re + o);
        hn::Store(zi[v], d, old_im + o);
      }
    }
    return attention;
  };
  // Only the vectors that hold live orbits: pack keeps them in the first ones.
  auto step = [&] {
    switch (vectors) {
      case 1:
        return step_vectors.template operator()<1>();
      case 2:
        return step_vectors.template operator()<2>();
      default:
        return step_vectors.template operator()<kVectors>();
    }
  };

  // The flagged lanes in scalar code: a step the vectors could not vouch for made exactly,
  // the escape test decided, a repeat of the saved z confirmed bit for bit, the z of a
  // power of two saved, a z in its trap taken to the bound; ended orbits reported and their
  // lanes refilled.
  auto settle = [&](unsigned attention) {
    for (int j = 0; j < lanes; ++j) {
      if ((attention >> (j / per_vector) & 1) == 0) {
        j += per_vector - 1;
        continue;
      }
      const int flag = static_cast<int>(flags[j]);
      if (flag == 0) continue;
      flags[j] = 0;
      if (orbit[j] < 0) continue;
      if (flag & 4) step_exactly(old_re[j], old_im[j], c_re[j], c_im[j], re[j], im[j]);
      const Complex z{re[j], im[j]};
      const bool escaped = zin::escaped(settings.test, z.re, z.im);
      const auto i = static_cast<std::uint32_t>(count[j]);
      if (escaped || i > settings.bound) {
        work.steps += i;
        end(j, colour_value(escaped, i, z, settings.max_iterations, settings.argument_coloring));
      } else if (same_bits(z, {saved_re[j], saved_im[j]})) {
        std::uint64_t steps = i;
        const ColourValue v =
            periodic_orbit_value(z, {c_re[j], c_im[j]}, i, saved_iteration(j), settings, steps);
        work.steps += steps;
        end(j, v);
      } else if (trapped({trap_re[j], trap_im[j], trap_limit[j]}, z)) {
        work.steps += i;
        end(j, bounded_orbit_value(z, settings));
      } else if (std::fabs(z.re - saved_re[j]) <= near[j] &&
                 std::fabs(z.im - saved_im[j]) <= near[j]) {
        const std::uint32_t period = i - saved_iteration(j);
        const InteriorTrap found = cycle_trap(z, {c_re[j], c_im[j]}, period, settings);
        if (trapped(found, z)) {
          work.steps += i;
          end(j, bounded_orbit_value(z, settings));
        } else {
          // The vectors' test of the trap catches the orbit when it comes in.
          if (found.limit > 0)
            trap_re[j] = found.re, trap_im[j] = found.im, trap_limit[j] = found.limit;
          near[j] = nearer_repeat(z, {saved_re[j], saved_im[j]});
          if (i == save_at[j]) save(j);
        }
      } else if (i == save_at[j]) {
        save(j);
      }
    }
  };

  // Once the live orbits fit into fewer vectors, moves them into the first ones.
  auto pack = [&] {
    if (vectors > 1 && live <= (vectors - 1) * per_vector) {
      int to = 0;
      for (int j = 0; j < vectors * per_vector; ++j) {
        if (orbit[j] < 0) continue;
        if (j != to) {
#define ZIN_MOVE(a) a[to] = a[j];
          ZIN_LANE_ARRAYS(ZIN_MOVE)
#undef ZIN_MOVE
          idle(j);
        }
        ++to;
      }
    }
    vectors = 1;
    for (int j = 0; j < lanes; ++j) {
      if (orbit[j] >= 0) vectors = j / per_vector + 1;
    }
    if (vectors > 2) vectors = kVectors;
  };

  // Lanes kept by an earlier call come back as they were left.
#define ZIN_RESUME(a) std::copy_n(kept->a, lanes, a);
#define ZIN_KEEP(a) std::copy_n(a, lanes, kept->a);
  for (int j = 0; j < lanes; ++j) idle(j), flags[j] = 0;
  if (kept != nullptr && kept->live > 0 && kept->lanes == lanes) {
    ZIN_LANE_ARRAYS(ZIN_RESUME)
    live = kept->live;
    vectors = kVectors;
  }
  if (kept != nullptr) kept->live = 0;
  fill_idle();
  pack();
  bool finished = true, paused = false;
  unsigned steps = 0;
  while (live > 0) {
    // Some thousand steps between looks at the stop flag: a few microseconds.
    if (stop != nullptr && (++steps & 1023) == 0 && stop->load(std::memory_order_relaxed)) {
      finished = false;
      break;
    }
    const unsigned attention = step();
    if (attention == 0) continue;
    settle(attention);
    if (source.pause()) {
      // A stop that came meanwhile wins: the caller is to stop, not to go on.
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
        finished = false;
      } else {
        paused = true;
      }
      break;
    }
    // Orbits that the ended ones have since made pending; with every lane busy, nothing to
    // fill or pack.
    if (live < lanes) {
      fill_idle();
      pack();
    }
  }
  if (paused && kept != nullptr && live > 0) {
    ZIN_LANE_ARRAYS(ZIN_KEEP)
    kept->live = live;
    kept->lanes = lanes;
  }
#undef ZIN_LANE_ARRAYS
#undef ZIN_RESUME
#undef ZIN_KEEP
  add_orbit_work(work.steps, work.iterations);
  return finished;
}

const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

// a * b - c in this target's vector code, as the kernel writes products and sums.
double ContractionProbe(double a, double b, double c) {
  const D d;
  const V p = hn::Set(d, a) * hn::Set(d, b);
  return hn::GetLane(p - hn::Set(d, c));
}

}  // namespace HWY_NAMESPACE
}  // namespace zin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zin {
HWY_EXPORT(StreamOrbits);
HWY_EXPORT(TargetName);
HWY_EXPORT(ContractionProbe);

// Called from within the namespace: with one target only, the dispatch names the target's
// namespace relative to here.
bool dispatch_stream(OrbitSource& source, const OrbitSettings& s, const std::atomic<bool>* stop,
                     StreamLanes* kept) {
  return HWY_DYNAMIC_DISPATCH(StreamOrbits)(source, s, stop, kept);
}
const char* dispatch_target_name() { return HWY_DYNAMIC_DISPATCH(TargetName)(); }
double dispatch_probe(double a, double b, double c) {
  return HWY_DYNAMIC_DISPATCH(ContractionProbe)(a, b, c);
}
}  // namespace zin

bool stream_orbits(OrbitSource& source, const OrbitSettings& s, const std::atomic<bool>* stop,
                   StreamLanes* kept) {
  return zin::dispatch_stream(source, s, stop, kept);
}

bool orbit_values(const Complex* z, const Complex* c, int n, ColourValue* values,
                  const OrbitSettings& s, const std::atomic<bool>* stop) {
  class Array : public OrbitSource {
   public:
    Array(const Complex* z, const Complex* c, int n, ColourValue* values)
        : z_(z), c_(c), n_(n), values_(values) {
      for (int k = 0; k < n; ++k) values[k] = ColourValue{};
    }
    bool next(Complex& z, Complex& c, int& id) override {
      if (next_ >= n_) return false;
      id = next_++;
      z = z_[id];
      c = c_[id];
      return true;
    }
    void done(int id, const ColourValue& v) override { values_[id] = v; }

   private:
    const Complex* z_;
    const Complex* c_;
    int n_, next_ = 0;
    ColourValue* values_;
  } source(z, c, n, values);
  return stream_orbits(source, s, stop);
}

const char* orbit_lanes_target() { return zin::dispatch_target_name(); }

double orbit_lanes_contraction_probe(double a, double b, double c) {
  return zin::dispatch_probe(a, b, c);
}

namespace {
std::atomic<std::uint64_t> steps_made{0}, iterations_counted{0};
}

OrbitWork orbit_work() {
  return {steps_made.load(std::memory_order_relaxed),
          iterations_counted.load(std::memory_order_relaxed)};
}

void add_orbit_work(std::uint64_t steps, std::uint64_t iterations) {
  steps_made.fetch_add(steps, std::memory_order_relaxed);
  iterations_counted.fetch_add(iterations, std::memory_order_relaxed);
}

#ifdef ZIN_WASM_LANES
std::vector<std::int64_t> orbit_lanes_targets() { return {HWY_TARGET}; }

void use_orbit_lanes_target(std::int64_t) {}
#else
std::vector<std::int64_t> orbit_lanes_targets() { return hwy::SupportedAndGeneratedTargets(); }

void use_orbit_lanes_target(std::int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  // The dispatch tables pick the target anew on their next call.
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}
#endif
#endif
