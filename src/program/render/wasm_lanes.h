#pragma once
// Highway's vector operations for the orbit lanes, two doubles to a WebAssembly SIMD vector.
// Highway 1.0 offers no double lanes for WebAssembly (HWY_HAVE_FLOAT64 is 0 there), so the
// page's build takes the operations orbit_lanes.cpp calls, with Highway's names and
// meanings, over the compiler's vector types (-msimd128 makes them v128 instructions).
// No operation here fuses: MulSub is a product then a difference, as on Highway's targets
// without FMA. Plain vector extensions, so the tests check them with the native compiler.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif

#define ZIN_WASM_LANES 1

// One target, chosen at build time, as in Highway's static-only builds.
#define HWY_ONCE 1
#define HWY_TARGET 1
#define HWY_NAMESPACE N_WASM
#define HWY_BEFORE_NAMESPACE() static_assert(true, "")
#define HWY_AFTER_NAMESPACE() static_assert(true, "")
#define HWY_INLINE inline __attribute__((always_inline))
#define HWY_ALIGN alignas(16)
#define HWY_MAX_BYTES 16
#define HWY_NATIVE_FMA 0
#define HWY_EXPORT(name) static_assert(true, "")
#define HWY_DYNAMIC_DISPATCH(name) ::zin::HWY_NAMESPACE::name

namespace hwy {

// Internal linkage: the native tests of these operations also link Highway's own.
static inline const char* TargetName(std::int64_t) { return "WASM"; }

namespace N_WASM {

namespace detail {
// Spelled out per type: not every compiler takes vector_size on a template parameter.
template <typename T>
struct Raw128;
#define ZIN_RAW128(T)                                \
  template <>                                        \
  struct Raw128<T> {                                 \
    using type = T __attribute__((vector_size(16))); \
  }
ZIN_RAW128(double);
ZIN_RAW128(float);
ZIN_RAW128(std::int64_t);
ZIN_RAW128(std::uint64_t);
ZIN_RAW128(std::int32_t);
ZIN_RAW128(std::uint32_t);
#undef ZIN_RAW128
}  // namespace detail

template <typename T>
struct Simd128 {
  using T_ = T;
  using Raw = typename detail::Raw128<T>::type;
  static constexpr std::size_t kLanes = 16 / sizeof(T);
};
template <typename T>
using ScalableTag = Simd128<T>;

template <typename T>
struct Vec128 {
  using Raw = typename Simd128<T>::Raw;
  Raw raw;
};

// A mask lane is all ones or all zeros, as the compiler's comparisons give it.
template <typename T>
struct Mask128 {
  using Raw = decltype(typename Simd128<T>::Raw{} == typename Simd128<T>::Raw{});
  Raw raw;
};

template <class D>
using TFromD = typename D::T_;
template <class D>
using Vec = Vec128<TFromD<D>>;
template <class D>
using Mask = Mask128<TFromD<D>>;
template <class D>
using RebindToUnsigned = Simd128<std::make_unsigned_t<std::conditional_t<
    std::is_floating_point_v<TFromD<D>>,
    std::conditional_t<sizeof(TFromD<D>) == 8, std::int64_t, std::int32_t>, TFromD<D>>>>;
template <class D>
using RebindToSigned = Simd128<std::make_signed_t<typename RebindToUnsigned<D>::T_>>;

template <typename T>
HWY_INLINE constexpr std::size_t Lanes(Simd128<T>) {
  return Simd128<T>::kLanes;
}

// ---- Creating, loading and storing ----
template <typename T>
HWY_INLINE Vec128<T> Zero(Simd128<T>) {
  return {typename Simd128<T>::Raw{}};
}

template <typename T, typename U>
HWY_INLINE Vec128<T> Set(Simd128<T>, U value) {
  typename Simd128<T>::Raw r{};
  for (std::size_t i = 0; i < Simd128<T>::kLanes; ++i) r[i] = static_cast<T>(value);
  return {r};
}

template <typename T>
HWY_INLINE Vec128<T> LoadU(Simd128<T>, const T* p) {
  Vec128<T> v;
  std::memcpy(&v.raw, p, sizeof(v.raw));
  return v;
}
template <typename T>
HWY_INLINE Vec128<T> Load(Simd128<T> d, const T* p) {
  return LoadU(d, p);
}

template <typename T>
HWY_INLINE void StoreU(Vec128<T> v, Simd128<T>, T* p) {
  std::memcpy(p, &v.raw, sizeof(v.raw));
}
template <typename T>
HWY_INLINE void Store(Vec128<T> v, Simd128<T> d, T* p) {
  StoreU(v, d, p);
}

template <typename T>
HWY_INLINE T GetLane(Vec128<T> v) {
  return v.raw[0];
}

template <typename T, typename F>
HWY_INLINE Vec128<T> BitCast(Simd128<T>, Vec128<F> v) {
  static_assert(sizeof(v.raw) == 16);
  return {__builtin_bit_cast(typename Simd128<T>::Raw, v.raw)};
}

// ---- Arithmetic ----
template <typename T>
HWY_INLINE Vec128<T> operator+(Vec128<T> a, Vec128<T> b) {
  return {a.raw + b.raw};
}
template <typename T>
HWY_INLINE Vec128<T> operator-(Vec128<T> a, Vec128<T> b) {
  return {a.raw - b.raw};
}
template <typename T>
HWY_INLINE Vec128<T> operator*(Vec128<T> a, Vec128<T> b) {
  return {a.raw * b.raw};
}
template <typename T>
HWY_INLINE Vec128<T> operator/(Vec128<T> a, Vec128<T> b) {
  return {a.raw / b.raw};
}
template <typename T>
HWY_INLINE Vec128<T> Add(Vec128<T> a, Vec128<T> b) {
  return a + b;
}
template <typename T>
HWY_INLINE Vec128<T> Sub(Vec128<T> a, Vec128<T> b) {
  return a - b;
}
template <typename T>
HWY_INLINE Vec128<T> Mul(Vec128<T> a, Vec128<T> b) {
  return a * b;
}
template <typename T>
HWY_INLINE Vec128<T> Div(Vec128<T> a, Vec128<T> b) {
  return a / b;
}
// Not fused: these targets have no FMA.
template <typename T>
HWY_INLINE Vec128<T> MulAdd(Vec128<T> a, Vec128<T> b, Vec128<T> c) {
  return a * b + c;
}
template <typename T>
HWY_INLINE Vec128<T> MulSub(Vec128<T> a, Vec128<T> b, Vec128<T> c) {
  return a * b - c;
}

// ---- Bits ----
namespace detail {
template <typename T>
using Bits = typename RebindToUnsigned<Simd128<T>>::Raw;
template <typename T>
HWY_INLINE Bits<T> ToBits(Vec128<T> v) {
  return __builtin_bit_cast(Bits<T>, v.raw);
}
template <typename T>
HWY_INLINE Vec128<T> FromBits(Bits<T> b) {
  return {__builtin_bit_cast(typename Simd128<T>::Raw, b)};
}
}  // namespace detail

template <typename T>
HWY_INLINE Vec128<T> And(Vec128<T> a, Vec128<T> b) {
  return detail::FromBits<T>(detail::ToBits(a) & detail::ToBits(b));
}
template <typename T>
HWY_INLINE Vec128<T> Or(Vec128<T> a, Vec128<T> b) {
  return detail::FromBits<T>(detail::ToBits(a) | detail::ToBits(b));
}
template <typename T>
HWY_INLINE Vec128<T> Xor(Vec128<T> a, Vec128<T> b) {
  return detail::FromBits<T>(detail::ToBits(a) ^ detail::ToBits(b));
}
// ~not_a & b, as Highway defines it.
template <typename T>
HWY_INLINE Vec128<T> AndNot(Vec128<T> not_a, Vec128<T> b) {
  return detail::FromBits<T>(~detail::ToBits(not_a) & detail::ToBits(b));
}
template <typename T>
HWY_INLINE Vec128<T> Not(Vec128<T> v) {
  return detail::FromBits<T>(~detail::ToBits(v));
}

template <typename T>
HWY_INLINE Vec128<T> Neg(Vec128<T> v) {
  return {-v.raw};
}
template <typename T>
HWY_INLINE Vec128<T> operator-(Vec128<T> v) {
  return Neg(v);
}
// The sign bit cleared, for floating point; integers as Highway's Abs.
template <typename T>
HWY_INLINE Vec128<T> Abs(Vec128<T> v) {
  if constexpr (std::is_floating_point_v<T>) {
    using U = typename RebindToUnsigned<Simd128<T>>::T_;
    return detail::FromBits<T>(detail::ToBits(v) & static_cast<U>(~(U{1} << (8 * sizeof(T) - 1))));
  } else {
    return {v.raw < 0 ? -v.raw : v.raw};
  }
}

// The larger of each pair: b where a < b, else a (so a NaN in a is kept, one in b is not;
// which zero of -0 and +0 is kept is unspecified, as in Highway).
template <typename T>
HWY_INLINE Vec128<T> Max(Vec128<T> a, Vec128<T> b) {
  const auto less = __builtin_bit_cast(detail::Bits<T>, a.raw < b.raw);
  return detail::FromBits<T>((less & detail::ToBits(b)) | (~less & detail::ToBits(a)));
}

// ---- Comparisons and masks ----
template <typename T>
HWY_INLINE Mask128<T> operator==(Vec128<T> a, Vec128<T> b) {
  return {a.raw == b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> operator!=(Vec128<T> a, Vec128<T> b) {
  return {a.raw != b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> operator<(Vec128<T> a, Vec128<T> b) {
  return {a.raw < b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> operator>(Vec128<T> a, Vec128<T> b) {
  return {a.raw > b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> operator<=(Vec128<T> a, Vec128<T> b) {
  return {a.raw <= b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> operator>=(Vec128<T> a, Vec128<T> b) {
  return {a.raw >= b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> Eq(Vec128<T> a, Vec128<T> b) {
  return a == b;
}
template <typename T>
HWY_INLINE Mask128<T> Ne(Vec128<T> a, Vec128<T> b) {
  return a != b;
}
template <typename T>
HWY_INLINE Mask128<T> Lt(Vec128<T> a, Vec128<T> b) {
  return a < b;
}
template <typename T>
HWY_INLINE Mask128<T> Gt(Vec128<T> a, Vec128<T> b) {
  return a > b;
}
template <typename T>
HWY_INLINE Mask128<T> Le(Vec128<T> a, Vec128<T> b) {
  return a <= b;
}
template <typename T>
HWY_INLINE Mask128<T> Ge(Vec128<T> a, Vec128<T> b) {
  return a >= b;
}

template <typename T>
HWY_INLINE Mask128<T> And(Mask128<T> a, Mask128<T> b) {
  return {a.raw & b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> Or(Mask128<T> a, Mask128<T> b) {
  return {a.raw | b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> Xor(Mask128<T> a, Mask128<T> b) {
  return {a.raw ^ b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> AndNot(Mask128<T> not_a, Mask128<T> b) {
  return {~not_a.raw & b.raw};
}
template <typename T>
HWY_INLINE Mask128<T> Not(Mask128<T> m) {
  return {~m.raw};
}

template <typename T>
HWY_INLINE Vec128<T> VecFromMask(Simd128<T>, Mask128<T> m) {
  return detail::FromBits<T>(__builtin_bit_cast(detail::Bits<T>, m.raw));
}
template <typename T>
HWY_INLINE Mask128<T> MaskFromVec(Vec128<T> v) {
  return {__builtin_bit_cast(typename Mask128<T>::Raw, v.raw)};
}

template <typename T>
HWY_INLINE Vec128<T> IfThenElse(Mask128<T> m, Vec128<T> yes, Vec128<T> no) {
  const auto bits = __builtin_bit_cast(detail::Bits<T>, m.raw);
  return detail::FromBits<T>((bits & detail::ToBits(yes)) | (~bits & detail::ToBits(no)));
}
template <typename T>
HWY_INLINE Vec128<T> IfThenElseZero(Mask128<T> m, Vec128<T> yes) {
  return detail::FromBits<T>(__builtin_bit_cast(detail::Bits<T>, m.raw) & detail::ToBits(yes));
}
template <typename T>
HWY_INLINE Vec128<T> IfThenZeroElse(Mask128<T> m, Vec128<T> no) {
  return detail::FromBits<T>(~__builtin_bit_cast(detail::Bits<T>, m.raw) & detail::ToBits(no));
}

template <typename T>
HWY_INLINE std::size_t CountTrue(Simd128<T>, Mask128<T> m) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < Simd128<T>::kLanes; ++i) n += m.raw[i] != 0;
  return n;
}
template <typename T>
HWY_INLINE bool AllFalse(Simd128<T>, Mask128<T> m) {
#ifdef __wasm_simd128__
  return !wasm_v128_any_true(__builtin_bit_cast(v128_t, m.raw));
#else
  const auto bits = __builtin_bit_cast(detail::Bits<T>, m.raw);
  using U = typename RebindToUnsigned<Simd128<T>>::T_;
  U any = 0;
  for (std::size_t i = 0; i < Simd128<T>::kLanes; ++i) any |= bits[i];
  return any == 0;
#endif
}
template <typename T>
HWY_INLINE bool AllTrue(Simd128<T> d, Mask128<T> m) {
  return AllFalse(d, Not(m));
}

}  // namespace N_WASM
}  // namespace hwy
