// Holds the SSE2 kernel to the bounds of pi/instruction_sets/sse2_lanes.h: its upper lane divides
// with the lower lane's shift, one below its own where its row is a power of two, and its tables
// take their reciprocals from a floating-point division.
#include <gtest/gtest.h>

#include <cstdint>

#include "dispatch/kernels.h"
#include "driver/array_plan.h"
#include "instruction_sets/sse2.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "sweep/reciprocal.h"
#include "testing/instruction_set_hooks.h"

namespace {

constexpr std::uint64_t base = eight_decimal_groups.base;
constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;
constexpr std::uint64_t two_to_33 = std::uint64_t{1} << 33;

// The condition of sweep/reciprocal.h for divisor d, inputs x up to x_max and the doubled shift S
// the kernel applies to 2x (so x is shifted by s = S - 1), with the reciprocal the kernel takes for
// that shift: (2^s - 1) * 2^33 + y_max * e <= d * 2^33, y_max = x_max >> s, e = 2^(33+s) - m d.
// Every term stays below 2^64: y_max < 2^32 and e < d < 2^21 are checked first.
::testing::AssertionResult lazy_quotient_is_within_one(std::uint64_t d, std::uint64_t x_max,
                                                       std::uint64_t doubled_shift) {
  const std::uint64_t s = doubled_shift - 1;
  const std::uint64_t m = sse2_reciprocal_for_shift(d, doubled_shift);
  const std::uint64_t y_max = x_max >> s;
  const std::uint64_t e = (std::uint64_t{1} << (reciprocal_bits + s)) - m * d;
  if (y_max >= two_to_32 || m >= two_to_32) {
    return ::testing::AssertionFailure() << "y_max " << y_max << ", m " << m << " reach 2^32";
  }
  if (e == 0 || e >= d) {
    return ::testing::AssertionFailure() << "e " << e << " outside (0, d)";
  }
  if (((std::uint64_t{1} << s) - 1) * two_to_33 + y_max * e > d * two_to_33) {
    return ::testing::AssertionFailure() << "the quotient may come out two low";
  }
  return ::testing::AssertionSuccess();
}

// The shift of a register's two lanes in a row above 0: the lower lane's, one row below.
std::uint64_t shared_shift_of_upper_lane(std::uint64_t index) {
  return doubled_shift(wavefront_skew * (index / wavefront_skew - 1));
}

// Walks down from the highest index any sweep touches for the largest count with the largest x
// each index can see, as reciprocal_test.cpp does, and checks the division at every index
// that can be an upper lane (row 2 and above) with the shared shift. Where the rows do not
// cross a power of two that is the index's own shift; where they do, it is one lower.
TEST(Sse2SharedShift, TheUpperLanesDivisionIsWithinOneAtEveryIndexOfTheLargestCount) {
  const std::uint64_t highest = top_after_passes(100000, 0) + wavefront_skew +
                                static_cast<std::uint64_t>(most_wavefront_lanes) * wavefront_skew;
  std::uint64_t carry_max = 0;
  int lower_shifts = 0;
  for (std::uint64_t i = highest; i >= 2 * wavefront_skew; --i) {
    const std::uint64_t d = 2 * i + 1;
    const std::uint64_t x_max = base * (2 * d - 1) + carry_max * (i + 1);
    const std::uint64_t shared = shared_shift_of_upper_lane(i);
    ASSERT_TRUE(shared == doubled_shift(i) || shared + 1 == doubled_shift(i)) << "index " << i;
    lower_shifts += shared != doubled_shift(i) ? 1 : 0;
    ASSERT_TRUE(lazy_quotient_is_within_one(d, x_max, shared)) << "index " << i;
    carry_max = x_max / d;
  }
  // Rows 2^k for k = 1 .. 16 (row 2^17 is beyond the largest count), four indices each.
  EXPECT_EQ(lower_shifts, 16 * wavefront_skew);
}

// The same claim from the other side, at the indices where the upper lane takes the lower
// shift (the first four of every row that is a power of two): the quotient at multiples of d,
// one below them and at the largest x is the true one or one less.
TEST(Sse2SharedShift, QuotientWithTheLowerShiftIsTheTrueOneOrOneLessAtTheEdges) {
  for (std::uint64_t row = 2; row * wavefront_skew < 400000; row *= 2) {
    for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
      const std::uint64_t i = row * wavefront_skew + c;
      const std::uint64_t d = 2 * i + 1;
      const std::uint64_t shared = shared_shift_of_upper_lane(i);
      ASSERT_EQ(shared + 1, doubled_shift(i)) << "index " << i;
      const std::uint64_t m = sse2_reciprocal_for_shift(d, shared);
      const std::uint64_t x_max = 5 * base * d;  // above any x the index sees
      for (std::uint64_t q = x_max / d - 50; q <= x_max / d; ++q) {
        for (const std::uint64_t x : {q * d, q * d + d - 1, x_max}) {
          const std::uint64_t lazy = lazy_quotient(x, shared - 1, m);
          EXPECT_LE(lazy, x / d) << "d " << d << " x " << x;
          EXPECT_GE(lazy + 1, x / d) << "d " << d << " x " << x;
        }
      }
    }
  }
}

// With the index's own shift the reciprocal is lazy_reciprocal of sweep/reciprocal.h, which the
// other kernels use: the SSE2 kernel computes the same remainders as they do.
TEST(Sse2SharedShift, WithTheOwnShiftTheReciprocalIsTheOtherKernelsOne) {
  for (std::uint64_t d = 3; d < (std::uint64_t{1} << 21); d += 2) {
    ASSERT_EQ(sse2_reciprocal_for_shift(d, doubled_shift((d - 1) / 2)), lazy_reciprocal(d))
        << "d " << d;
  }
}

// The kernel fills its tables two divisors at a time with a floating-point division and its
// own rounding to an integer; that must give the exact reciprocal at every odd divisor below
// 2^21, with the divisor's own shift and with one less.
TEST(Sse2Reciprocals, TheFloatingPointDivisionGivesTheIntegerReciprocal) {
  if (find_spigot_kernel("sse2") == nullptr) {
    GTEST_SKIP() << "the SSE2 kernel is built for x86-64 only";
  }
  for (std::uint64_t first = 3; first < (std::uint64_t{1} << 21); first += 4) {
    const std::uint64_t divisors[2] = {first, first + 2};
    for (const std::uint64_t lower : {0u, 1u}) {
      const std::uint64_t shifts[2] = {doubled_shift((divisors[0] - 1) / 2) - lower,
                                       doubled_shift((divisors[1] - 1) / 2) - lower};
      std::uint64_t reciprocals[2];
      sse2_lazy_reciprocals(shifts, divisors, reciprocals);
      for (int lane = 0; lane < 2; ++lane) {
        ASSERT_EQ(reciprocals[lane], sse2_reciprocal_for_shift(divisors[lane], shifts[lane]))
            << "d " << divisors[lane] << " shift " << shifts[lane];
      }
    }
  }
}

}  // namespace
