// The page's vector operations (render/wasm_lanes.h), built here with the native compiler's
// vectors, against the same operations on one double at a time: the page's pictures show
// only the operations the kernel uses today, and only where a picture happens to need them.
#include "program/render/wasm_lanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

namespace hn = hwy::N_WASM;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;
using U = hn::RebindToUnsigned<D>;

// Comparing bit patterns tells +0 from -0 and lets a NaN equal itself, neither of which == does.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Bit for bit, except that which NaN an operation on NaNs gives is the hardware's choice.
testing::AssertionResult Same(double got, double want) {
  if ((std::isnan(got) && std::isnan(want)) || bits(got) == bits(want))
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hexfloat << got << ", want " << want;
}

// Load needs an aligned address, hence the alignas; `a` lands in lane 0 and `b` in lane 1.
V pair(double a, double b) {
  alignas(16) const double lanes[2] = {a, b};
  return hn::Load(D(), lanes);
}

double lane(V v, int k) {
  alignas(16) double lanes[2];
  hn::Store(v, D(), lanes);
  return lanes[k];
}

// A true lane turns into all one bits, which read as a double is a NaN, so it is judged by its
// bits.
bool lane(M m, int k) { return bits(lane(hn::VecFromMask(D(), m), k)) != 0; }

// The edge values of the format: both zeros, the smallest subnormal, the largest finite number,
// both infinities and NaNs of both signs, with a few ordinary numbers. Eleven values make 121
// ordered pairs.
const std::vector<double>& values() {
  static const std::vector<double> v = {0.0,
                                        -0.0,
                                        1.0,
                                        -1.5,
                                        0x1.8p-11,
                                        0x1p-1074,
                                        std::numeric_limits<double>::max(),
                                        HUGE_VAL,
                                        -HUGE_VAL,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        -std::numeric_limits<double>::quiet_NaN()};
  return v;
}

// Every pair of the table in both lanes, each lane checked against scalar code.
TEST(WasmLanes, EachOperationIsTheScalarOneInEachLane) {
  for (double a : values()) {
    for (double b : values()) {
      // The second vector holds the pair swapped, so lane 0 computes a op b and lane 1 b op a. An
      // operation that mixed up its lanes or its operands would show wherever the order matters.
      const V va = pair(a, b), vb = pair(b, a);
      for (int k = 0; k < 2; ++k) {
        const double x = k == 0 ? a : b, y = k == 0 ? b : a;
        SCOPED_TRACE(testing::Message() << std::hexfloat << x << " " << y);
        EXPECT_TRUE(Same(lane(va + vb, k), x + y));
        EXPECT_TRUE(Same(lane(va - vb, k), x - y));
        EXPECT_TRUE(Same(lane(va * vb, k), x * y));
        EXPECT_TRUE(Same(lane(va / vb, k), x / y));
        // Only the sign bit may change, for NaN and zero too; computing 0 - x would give +0 for x
        // = +0, where -x is -0.
        EXPECT_EQ(bits(lane(hn::Neg(va), k)), bits(-x));
        EXPECT_EQ(bits(lane(hn::Abs(va), k)), bits(x) & ~(1ull << 63));
        // Equal operands are left out because +0 and -0 compare equal and either may be returned.
        // With a NaN on either side x < y is false, so the first operand is expected: (1, NaN)
        // gives 1 and (NaN, 1) gives NaN.
        if (x != y || std::isnan(x)) {
          EXPECT_TRUE(Same(lane(hn::Max(va, vb), k), x < y ? y : x));
        }
        EXPECT_EQ(lane(hn::Eq(va, vb), k), x == y);
        EXPECT_EQ(lane(hn::Ne(va, vb), k), x != y);
        EXPECT_EQ(lane(hn::Lt(va, vb), k), x < y);
        EXPECT_EQ(lane(hn::Gt(va, vb), k), x > y);
        EXPECT_EQ(lane(hn::Le(va, vb), k), x <= y);
        EXPECT_EQ(lane(hn::Ge(va, vb), k), x >= y);

        const M lt = hn::Lt(va, vb), eq = hn::Eq(va, vb);
        EXPECT_EQ(lane(hn::And(lt, eq), k), x < y && x == y);
        EXPECT_EQ(lane(hn::Or(lt, eq), k), x < y || x == y);
        // Lt and Le differ just where the operands are equal, so the expected mask is that of
        // equality.
        EXPECT_EQ(lane(hn::Xor(lt, hn::Le(va, vb)), k), (x < y) != (x <= y));
        // AndNot inverts its first argument, not the second; swapping them here would give a mask
        // that is false throughout.
        EXPECT_EQ(lane(hn::AndNot(lt, hn::Le(va, vb)), k), !(x < y) && x <= y);
        EXPECT_EQ(lane(hn::Not(lt), k), !(x < y));
        // Compared bit for bit, since a selection must pass its lane on unchanged, NaNs included.
        EXPECT_EQ(bits(lane(hn::IfThenElse(lt, va, vb), k)), bits(x < y ? x : y));
        EXPECT_EQ(bits(lane(hn::IfThenElseZero(lt, va), k)), bits(x < y ? x : 0.0));
        EXPECT_EQ(bits(lane(hn::IfThenZeroElse(lt, va), k)), bits(x < y ? 0.0 : x));

        // These two go through the unsigned type and back, which must keep the bits; Xor and
        // AndNot below take the doubles directly.
        const V anded = hn::BitCast(D(), hn::And(hn::BitCast(U(), va), hn::BitCast(U(), vb)));
        const V ored = hn::BitCast(D(), hn::Or(hn::BitCast(U(), va), hn::BitCast(U(), vb)));
        EXPECT_EQ(bits(lane(anded, k)), bits(x) & bits(y));
        EXPECT_EQ(bits(lane(ored, k)), bits(x) | bits(y));
        EXPECT_EQ(bits(lane(hn::Xor(va, vb), k)), bits(x) ^ bits(y));
        EXPECT_EQ(bits(lane(hn::AndNot(va, vb), k)), ~bits(x) & bits(y));
      }
      const M lt = hn::Lt(va, vb);
      // The lanes ask a < b and b < a, so at most one is true: (1, -1.5) gives 1, while equal
      // values or a NaN give 0.
      const int count = (a < b) + (b < a);
      EXPECT_EQ(hn::CountTrue(D(), lt), static_cast<std::size_t>(count));
      EXPECT_EQ(hn::AllFalse(D(), lt), count == 0);
      EXPECT_EQ(hn::AllTrue(D(), lt), count == 2);
    }
  }
}

TEST(WasmLanes, SetZeroAndGetLaneFillEveryLane) {
  const D d;
  // The helpers above store and read exactly two doubles, so any other width must end the test
  // here.
  ASSERT_EQ(hn::Lanes(d), 2u);
  for (double x : values()) {
    const V v = hn::Set(d, x);
    EXPECT_EQ(bits(lane(v, 0)), bits(x));
    EXPECT_EQ(bits(lane(v, 1)), bits(x));
    EXPECT_EQ(bits(hn::GetLane(v)), bits(x));
  }
  EXPECT_EQ(bits(lane(hn::Zero(d), 1)), 0u);  // +0, not -0
  // All exponent bits set and no fraction bits is +infinity, which shows that the cast
  // reinterprets the bits and does not convert the number.
  const V exponent = hn::BitCast(d, hn::Set(U(), 0x7FF0000000000000ull));
  EXPECT_EQ(lane(exponent, 1), HUGE_VAL);
}

// The kernel's exact products rest on each product and difference being rounded by itself.
TEST(WasmLanes, MulSubIsNotFused) {
  const double a = 1 + 0x1p-30, p = 1 + 0x1p-29;  // a * a = p + 2^-60 exactly
  // Rounded to 53 bits, the product loses its 2^-60 and equals p, so the difference is 0. A fused
  // operation would keep the term and return 2^-60.
  EXPECT_EQ(hn::GetLane(hn::MulSub(hn::Set(D(), a), hn::Set(D(), a), hn::Set(D(), p))), 0.0);
  // The plain operators are checked too, since a compiler allowed to contract expressions could
  // fuse these by itself.
  EXPECT_EQ(hn::GetLane(hn::Set(D(), a) * hn::Set(D(), a) - hn::Set(D(), p)), 0.0);
  EXPECT_EQ(hn::GetLane(hn::MulAdd(hn::Set(D(), a), hn::Set(D(), a), hn::Set(D(), -p))), 0.0);
}

}  // namespace
