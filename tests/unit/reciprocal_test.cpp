// Proves, for every index the largest count uses, that the lazy division of pi/sweep/reciprocal.h
// is within one of the true quotient and that every operand fits the widths the kernels use.
#include <gtest/gtest.h>

#include <cstdint>

#include "dispatch/cpu_features.h"
#include "driver/array_plan.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "sweep/reciprocal.h"
#include "testing/instruction_set_hooks.h"

namespace {

constexpr std::uint64_t base = eight_decimal_groups.base;
constexpr std::uint64_t two_to_32 = std::uint64_t{1} << 32;

// The condition of sweep/reciprocal.h for divisor d and inputs up to x_max, in exact integers:
// (2^s - 1) * 2^33 + y_max * e <= d * 2^33, with y_max < 2^32 and e < d < 2^21, so no term
// reaches 2^64.
bool lazy_quotient_is_within_one(std::uint64_t d, std::uint64_t x_max) {
  const std::uint64_t s = lazy_shift(d);
  const std::uint64_t m = lazy_reciprocal(d);
  const std::uint64_t y_max = x_max >> s;
  const std::uint64_t e = (std::uint64_t{1} << (reciprocal_bits + s)) - m * d;
  return y_max < two_to_32 && m < two_to_32 && e > 0 && e < d &&
         ((std::uint64_t{1} << s) - 1) * (std::uint64_t{1} << reciprocal_bits) + y_max * e <=
             d * (std::uint64_t{1} << reciprocal_bits);
}

// Walks down from the highest index any sweep touches for the largest count, with the largest
// carry each index can receive: the top receives none, a remainder is at most 2d - 1, and the
// carry out of index i is at most x_max(i) / d. A smaller top only lowers these bounds.
TEST(LazyReciprocal, IsWithinOneAndFitsAtEveryIndexOfTheLargestCount) {
  // A sweep starts at the end of the top's row, and its last lane is (lanes - 1) * skew above.
  const std::uint64_t highest = top_after_passes(100000, 0) + wavefront_skew +
                                static_cast<std::uint64_t>(most_wavefront_lanes) * wavefront_skew;
  std::uint64_t carry_max = 0;
  for (std::uint64_t i = highest; i >= 1; --i) {
    const std::uint64_t d = 2 * i + 1;
    const std::uint64_t x_max = base * (2 * d - 1) + carry_max * (i + 1);
    ASSERT_LT(4 * d, two_to_32) << "doubled remainder at index " << i;
    ASSERT_EQ(doubled_shift(i), lazy_shift(d) + 1) << "shift at index " << i;
    if (i >= wavefront_skew) {  // the sweeps take one shift for a whole row of indices
      ASSERT_EQ(doubled_shift(i), doubled_shift(wavefront_skew * (i / wavefront_skew)))
          << "row shift at index " << i;
    }
    ASSERT_LT(2 * x_max, std::uint64_t{1} << 62) << "doubled x at index " << i;
    ASSERT_TRUE(lazy_quotient_is_within_one(d, x_max)) << "at index " << i;
    carry_max = x_max / d;
    ASSERT_LT(carry_max, 5 * base)
        << "carry at index " << i;  // the bound sweep/integer_step.h uses
  }
  // Index 0 keeps a[0] < 10^8 and sends out x div 10^8: a group below 2 * 10^8.
  EXPECT_LT((base * (base - 1) + carry_max) / base, 2 * base);
}

// The same claim, seen from the other side: the quotient that the lazy division gives at the
// extremes of x (multiples of d, one below them, the largest x) for divisors across the range.
TEST(LazyReciprocal, QuotientAtTheEdgesIsTheTrueOneOrOneLess) {
  for (std::uint64_t d = 3; d < 700000; d = (d * 5 / 4 + 2) | 1) {
    const std::uint64_t s = lazy_shift(d);
    const std::uint64_t m = lazy_reciprocal(d);
    const std::uint64_t x_max = 5 * base * d;
    for (std::uint64_t q = x_max / d - 50; q <= x_max / d; ++q) {
      for (const std::uint64_t x : {q * d, q * d + d - 1, x_max}) {
        const std::uint64_t lazy = lazy_quotient(x, s, m);
        EXPECT_LE(lazy, x / d) << "d " << d << " x " << x;
        EXPECT_GE(lazy + 1, x / d) << "d " << d << " x " << x;
      }
    }
  }
}

// The tables take their reciprocals from a floating-point division; it must give the integer
// one at every divisor it is proven for, which covers every divisor the largest count uses.
TEST(LazyReciprocal, TheTablesFloatingPointDivisionGivesTheIntegerReciprocal) {
  for (std::uint64_t d = 3; d < (std::uint64_t{1} << 21); d += 2) {
    ASSERT_EQ(lazy_reciprocal_for_table(d), lazy_reciprocal(d)) << "d " << d;
  }
}

// The AVX2 sweep computes its reciprocals four at a time in floating point too, with its own
// construction of 2^(33 + s); it must give the integer reciprocal at every divisor as well.
TEST(LazyReciprocal, TheAvx2SweepsDivisionGivesTheIntegerReciprocal) {
  if (!cpu_has_avx2()) {
    GTEST_SKIP() << "this machine has no AVX2";
  }
  for (std::uint64_t first = 3; first < (std::uint64_t{1} << 21); first += 8) {
    std::uint64_t shifts[4];
    std::uint64_t divisors[4];
    std::uint64_t reciprocals[4];
    for (std::uint64_t g = 0; g < 4; ++g) {
      divisors[g] = first + 2 * g;
      shifts[g] = doubled_shift((divisors[g] - 1) / 2);
    }
    avx2_lazy_reciprocals(shifts, divisors, reciprocals);
    for (std::uint64_t g = 0; g < 4; ++g) {
      ASSERT_EQ(reciprocals[g], lazy_reciprocal(divisors[g])) << "d " << divisors[g];
    }
  }
}

// One doubled step keeps the value: 2x = 2 q d + new doubled remainder, and the carry term it
// passes on is 2 q i.
TEST(DoubledSpigotStep, PreservesTheValueAndKeepsTheRemainderBelowTwiceTheDivisor) {
  for (const std::uint64_t i : {1u, 2u, 7u, 1000u, 65535u, 332000u}) {
    const std::uint64_t d = 2 * i + 1;
    for (const std::uint64_t doubled_a : {std::uint64_t{0}, std::uint64_t{4}, 4 * d - 2}) {
      for (const std::uint64_t doubled_carry : {std::uint64_t{0}, 2 * (i + 1) * 4 * base}) {
        auto doubled_remainder = static_cast<std::uint32_t>(doubled_a);
        const std::uint64_t next = doubled_spigot_step(base, doubled_remainder, doubled_shift(i),
                                                       lazy_reciprocal(d), d, doubled_carry);
        const std::uint64_t doubled_x = base * doubled_a + doubled_carry;
        const std::uint64_t remainder = doubled_remainder;
        EXPECT_LT(remainder, 4 * d);
        EXPECT_EQ(remainder % 2, 0u);
        ASSERT_EQ(next % (2 * i), 0u);
        const std::uint64_t q = next / (2 * i);
        EXPECT_EQ(2 * q * d + remainder, doubled_x) << "i " << i;
      }
    }
  }
}

}  // namespace
