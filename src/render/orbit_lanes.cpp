// The orbit step of arith/orbit_step.h across SIMD lanes, compiled for every target Highway
// offers (AVX-512, AVX2, SSE4, NEON, SVE, WebAssembly SIMD, and a portable emulation), the
// best one the CPU has chosen at run time. A lane whose orbit ends, or whose step the fast
// path cannot vouch for, is handled in scalar code and, if it ended, refilled with the next
// orbit, so the lanes stay busy to the last few orbits.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/orbit_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "render/orbit.h"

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

HWY_INLINE void Product64(D d, V a, V b, V& h, V& r) {
  V l;
  TwoProduct(d, a, b, h, l);
  r = RoundToGrid(d, l, Binade(d, h));
}

// exact::step_fast for a vector of orbits; `ok` clear where it cannot vouch.
HWY_INLINE void Step(D d, V re, V im, V c_re, V c_im, V& out_re, V& out_im, hn::Mask<D>& ok) {
  const V tiny = hn::Set(d, 0x1p-400);
  const V zero = hn::Zero(d);
  // Non-escaped values are below the bailout and starts are floats, so only the lower end
  // of the fast range needs a test here; constants are checked when a lane is filled.
  ok = hn::And(hn::Or(hn::Gt(hn::Abs(re), tiny), hn::Eq(re, zero)),
               hn::Or(hn::Gt(hn::Abs(im), tiny), hn::Eq(im, zero)));
  V ph, pr, qh, qr, mh, mr;
  Product64(d, re, re, ph, pr);
  Product64(d, im, im, qh, qr);
  Product64(d, re, im, mh, mr);
  V y = StoreDouble(d, mh, mr);
  y = y + y;

  V s, e, t, te, l, le, s2, l2;
  TwoSum(ph, hn::Neg(qh), s, e);
  TwoSum(pr, hn::Neg(qr), t, te);
  TwoSum(e, t, l, le);
  TwoSum(s, l, s2, l2);
  const V w = le + te;
  const V rest = l2 + w;
  const V binade = Binade(d, s2);
  const V r = RoundToGrid(d, rest, binade);
  const V error = (hn::Abs(w) + hn::Abs(rest)) * hn::Set(d, 0x1p-52);
  const auto vouched =
      hn::Or(hn::Eq(w, zero), hn::Lt(hn::Abs(rest - r) + error, binade * hn::Set(d, 0x1p-64)));
  ok = hn::And(ok, vouched);
  const V x = StoreDouble(d, s2, r);

  TwoSum(x, c_re, s, e);
  out_re = StoreDouble(d, s, RoundToGrid(d, e, Binade(d, s)));
  TwoSum(y, c_im, s, e);
  out_im = StoreDouble(d, s, RoundToGrid(d, e, Binade(d, s)));
}

// Vectors stepped side by side, so that the long chain of one step overlaps the others'.
constexpr int kVectors = 4;
constexpr int kMaxLanes = kVectors * HWY_MAX_BYTES / sizeof(double);

bool StreamOrbits(OrbitSource& source, const OrbitSettings& settings,
                  const std::atomic<bool>* stop) {
  const D d;
  const int lanes_per_vector = static_cast<int>(hn::Lanes(d));
  const int lanes = kVectors * lanes_per_vector;
  HWY_ALIGN double re[kMaxLanes], im[kMaxLanes], c_re[kMaxLanes], c_im[kMaxLanes];
  HWY_ALIGN double count[kMaxLanes];  // iterations made; -inf for an idle lane
  HWY_ALIGN double old_re[kMaxLanes], old_im[kMaxLanes], flags[kMaxLanes];
  int orbit[kMaxLanes];
  int live = 0;

  // Constants and starts outside the fast range (non-finite views) go the scalar way.
  auto fill = [&](int j) {
    Complex z, c;
    int id;
    while (source.next(z, c, id)) {
      if (!(exact::in_fast_range(z.re) && exact::in_fast_range(z.im) &&
            exact::in_fast_range(c.re) && exact::in_fast_range(c.im))) {
        source.done(id, orbit_value(z, c, settings));
        continue;
      }
      re[j] = z.re;
      im[j] = z.im;
      c_re[j] = c.re;
      c_im[j] = c.im;
      count[j] = 0;
      orbit[j] = id;
      ++live;
      return;
    }
    re[j] = im[j] = c_re[j] = c_im[j] = 0;
    count[j] = -HUGE_VAL;
    orbit[j] = -1;
  };
  // Idle lanes take orbits that finished ones have since made pending.
  auto fill_idle = [&] {
    for (int j = 0; j < lanes; ++j) {
      if (orbit[j] < 0) fill(j);
    }
  };
  for (int j = 0; j < lanes; ++j) orbit[j] = -1, flags[j] = 0;
  fill_idle();

  const V below = hn::Set(d, settings.test.below);
  const V above = hn::Set(d, settings.test.above);
  const V bound = hn::Set(d, static_cast<double>(settings.bound));
  const V one = hn::Set(d, 1.0);
  // Flags of a lane that needs the scalar code: 1 surely escaped or past the bound, 2 the
  // escape test undecided, 4 the step not vouched for.
  unsigned steps = 0;
  while (live > 0) {
    // Some thousand steps between looks at the stop flag: a few microseconds.
    if (stop != nullptr && (++steps & 1023) == 0 && stop->load(std::memory_order_relaxed)) {
      return false;
    }
    bool attention = false;
    for (int v = 0; v < kVectors; ++v) {
      const int o = v * lanes_per_vector;
      const V zr = hn::Load(d, re + o), zi = hn::Load(d, im + o);
      V nr, ni;
      hn::Mask<D> ok;
      Step(d, zr, zi, hn::Load(d, c_re + o), hn::Load(d, c_im + o), nr, ni, ok);
      const V i = hn::Load(d, count + o) + one;
      const V m = nr * nr + ni * ni;
      const auto inside = hn::Lt(m, below);
      const auto outside = hn::Not(hn::Le(m, above));  // NaN too
      const auto active = hn::Ge(i, hn::Zero(d));
      const auto ended = hn::Or(outside, hn::Gt(i, bound));
      const auto undecided = hn::Not(hn::Or(inside, outside));
      const auto needed = hn::And(hn::Or(hn::Or(ended, undecided), hn::Not(ok)), active);
      hn::Store(nr, d, re + o);
      hn::Store(ni, d, im + o);
      hn::Store(i, d, count + o);
      if (hn::AllFalse(d, needed)) continue;
      attention = true;
      const V f = hn::IfThenElseZero(ended, one) + hn::IfThenElseZero(undecided, hn::Set(d, 2.0)) +
                  hn::IfThenElseZero(hn::Not(ok), hn::Set(d, 4.0));
      hn::Store(hn::IfThenElseZero(active, f), d, flags + o);
      hn::Store(zr, d, old_re + o);
      hn::Store(zi, d, old_im + o);
    }
    if (!attention) continue;
    for (int j = 0; j < lanes; ++j) {
      const int flag = static_cast<int>(flags[j]);
      if (flag == 0) continue;
      flags[j] = 0;
      bool escaped;
      if (flag & 4) {
        step_exactly(old_re[j], old_im[j], c_re[j], c_im[j], re[j], im[j]);
        escaped = zin::escaped(settings.test, re[j], im[j]);
      } else if (flag & 2) {
        escaped = escaped_exactly(settings.test, re[j], im[j]);
      } else {
        escaped = !(re[j] * re[j] + im[j] * im[j] <= settings.test.above);
      }
      const auto i = static_cast<std::uint32_t>(count[j]);
      if (escaped || i > settings.bound) {
        const int id = orbit[j];
        --live;
        orbit[j] = -1;
        source.done(id, colour_value(escaped, i, {re[j], im[j]}, settings.max_iterations,
                                     settings.argument_coloring));
        fill(j);
      }
    }
    fill_idle();
  }
  return true;
}



const char* TargetName() { return hwy::TargetName(HWY_TARGET); }

}  // namespace HWY_NAMESPACE
}  // namespace zin
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zin {
HWY_EXPORT(StreamOrbits);
HWY_EXPORT(TargetName);
}  // namespace zin

bool stream_orbits(OrbitSource& source, const OrbitSettings& s, const std::atomic<bool>* stop) {
  return HWY_DYNAMIC_DISPATCH(zin::StreamOrbits)(source, s, stop);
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

const char* orbit_lanes_target() { return HWY_DYNAMIC_DISPATCH(zin::TargetName)(); }

std::vector<std::int64_t> orbit_lanes_targets() { return hwy::SupportedAndGeneratedTargets(); }

void use_orbit_lanes_target(std::int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  // The dispatch tables pick the target anew on their next call.
  hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}
#endif
