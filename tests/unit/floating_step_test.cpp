// Holds the floating-point kernels' step (pi/sweep/floating_step.h) to its bounds at every index
// the largest count reaches, at both bases of sweep/numbers.h (10^9, which both kernels take, and
// 10^8, whose bounds 10^9's cover): every value an exact integer below 2^53, the quotient the
// true one or one low, and one low only where the divisor divides x.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "driver/array_plan.h"
#include "sweep/floating_step.h"
#include "sweep/layout.h"

namespace {

constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;

// The highest index any sweep touches for the largest count: a sweep starts at the end of the
// top's row, and its last lane is (lanes - 1) * skew above.
constexpr std::uint64_t highest_index =
    top_after_passes(100000, 0) + wavefront_skew +
    static_cast<std::uint64_t>(most_wavefront_lanes) * wavefront_skew;

// The step of sweep/floating_step.h for one lane, in scalar code; the kernels compute the same
// operations on vectors. The remainder in both of the kernels' forms: X - q * 2d (neon) and
// X - 2 (C' + q) (avx512), which are the same where every value is exact.
struct floating_step_result {
  double doubled_remainder;
  double doubled_remainder_from_carry;
  double doubled_carry;
  double quotient;
};

floating_step_result floating_spigot_step(double doubled_remainder, double doubled_carry,
                                          std::uint64_t index, std::uint64_t base) {
  const auto real_base = static_cast<double>(base);
  const double doubled_index = 2.0 * static_cast<double>(index);
  const double doubled_divisor = doubled_index * 2.0 + 2.0;
  const double reciprocal = 1.0 / doubled_divisor;
  const double x = real_base * doubled_remainder + doubled_carry;
  const double q = std::floor(x * reciprocal);
  const double carried = q * doubled_index;
  return {x - q * doubled_divisor, x - 2.0 * (carried + q), carried, q};
}

// The step at index i for the doubled x, checked against exact integer arithmetic.
void expect_exact_step(std::uint64_t i, std::uint64_t doubled_x, std::uint64_t base) {
  const std::uint64_t doubled_d = 2 * (2 * i + 1);
  const std::uint64_t k = doubled_x / doubled_d;  // floor(x / d)
  // Any split of X into B A + C gives the same X; the one with the largest A is taken.
  const std::uint64_t doubled_remainder = doubled_x / base;
  const std::uint64_t doubled_carry = doubled_x % base;
  const floating_step_result step = floating_spigot_step(
      static_cast<double>(doubled_remainder), static_cast<double>(doubled_carry), i, base);
  const auto q = static_cast<std::uint64_t>(step.quotient);
  ASSERT_EQ(static_cast<double>(q), step.quotient) << "i " << i << " X " << doubled_x;
  if (doubled_x % doubled_d != 0) {
    ASSERT_EQ(q, k) << "not the true quotient at i " << i << " X " << doubled_x;
  } else {
    ASSERT_TRUE(q == k || q + 1 == k) << "at i " << i << " X " << doubled_x;
  }
  // The remainder and the carry, exact.
  ASSERT_EQ(step.doubled_remainder, static_cast<double>(doubled_x - q * doubled_d))
      << "i " << i << " X " << doubled_x;
  ASSERT_EQ(step.doubled_remainder_from_carry, static_cast<double>(doubled_x - q * doubled_d))
      << "i " << i << " X " << doubled_x;
  ASSERT_LE(doubled_x - q * doubled_d, doubled_d) << "i " << i;
  ASSERT_EQ(step.doubled_carry, static_cast<double>(q * 2 * i)) << "i " << i;
}

}  // namespace

// A base shows as "10^8" or "10^9" where GoogleTest prints it (in a failure and in the listing
// ctest takes its tests from), not as its bytes. decimal_groups is declared in the global
// namespace, where argument-dependent lookup finds this.
void PrintTo(const decimal_groups& groups, std::ostream* os) {
  *os << "10^" << groups.width;
}

namespace {

class FloatingStep : public ::testing::TestWithParam<decimal_groups> {};

// Walks down from the highest index with the largest x each index can see: the top receives no
// carry, a[i] <= d, and the quotient out of index i is at most x_max(i) / d. At 10^9 the margin
// of pi/sweep/floating_step.h: q < 3B < 2^32, C < 2^52, B A < 2^51, and X, whose largest value is
// 2^51.24 at 10^9, at least 3 times under 2^53.
TEST_P(FloatingStep, EveryValueIsAnExactIntegerBelow2To53AtEveryIndexOfTheLargestCount) {
  const std::uint64_t base = GetParam().base;
  std::uint64_t quotient_max = 0;
  std::uint64_t largest_doubled_x = 0;
  for (std::uint64_t i = highest_index; i >= 1; --i) {
    const std::uint64_t d = 2 * i + 1;
    ASSERT_LT(d, std::uint64_t{1} << 20) << "i " << i;  // the quotient's margin needs d < 2^20
    const std::uint64_t doubled_remainder_term = base * 2 * d;
    const std::uint64_t doubled_carry_max = 2 * quotient_max * (i + 1);
    ASSERT_LT(doubled_remainder_term, std::uint64_t{1} << 51) << "i " << i;
    ASSERT_LT(doubled_carry_max, std::uint64_t{1} << 52) << "i " << i;
    const std::uint64_t doubled_x_max = doubled_remainder_term + doubled_carry_max;
    ASSERT_LT(3 * doubled_x_max, two_to_53) << "i " << i;
    largest_doubled_x = std::max(largest_doubled_x, doubled_x_max);
    quotient_max = doubled_x_max / (2 * d);
    ASSERT_LT(quotient_max, 3 * base) << "i " << i;
    ASSERT_LT(quotient_max, std::uint64_t{1} << 32) << "i " << i;
    // The quotient's rounding: its error y * 2^-52 (1 + 2^-54), y <= quotient_max + 1, stays
    // below 1/d, the least distance of a y that is not an integer from the integers (1.001 stands
    // for 1 + 2^-54, which is no double).
    ASSERT_LT(static_cast<double>(quotient_max + 1) * 0x1p-52 * 1.001, 1.0 / static_cast<double>(d))
        << "i " << i;
    ASSERT_LT(quotient_max * 2 * i, two_to_53) << "i " << i;
  }
  if (base == nine_decimal_groups.base) {
    EXPECT_GT(largest_doubled_x, std::uint64_t{1} << 51);  // the margin is no wider than said
    EXPECT_LT(static_cast<double>(largest_doubled_x), std::exp2(51.25));
  }
}

// At every index, x at its extremes: the largest, the multiples of d next to it, one below and
// one above them, and the smallest ones.
TEST_P(FloatingStep, QuotientIsTheTrueOneOrOneLowWhereTheDivisorDividesX) {
  const std::uint64_t base = GetParam().base;
  for (std::uint64_t i = highest_index; i >= 1; --i) {
    const std::uint64_t doubled_d = 2 * (2 * i + 1);
    const std::uint64_t doubled_x_max = base * doubled_d + 2 * 3 * base * (i + 1);
    const std::uint64_t top_multiple = doubled_x_max / doubled_d * doubled_d;
    for (const std::uint64_t doubled_x :
         {doubled_x_max, top_multiple, top_multiple - 2, top_multiple + 2, doubled_d, doubled_d - 2,
          doubled_d + 2, std::uint64_t{2}, std::uint64_t{0}}) {
      expect_exact_step(i, doubled_x, base);
      if (HasFatalFailure()) {
        return;  // the first wrong index is enough
      }
    }
  }
}

// X = B A + C is exact fused or not: the compiler may contract the kernels' a * b + c.
TEST_P(FloatingStep, TheSumIsTheSameFusedOrNot) {
  const std::uint64_t base = GetParam().base;
  const auto real_base = static_cast<double>(base);
  for (const std::uint64_t i : {1u, 2u, 1000u, 65535u, 340000u}) {
    const std::uint64_t d = 2 * i + 1;
    const double doubled_remainder = static_cast<double>(2 * d);
    const double doubled_carry = static_cast<double>(2 * (3 * base - 1) * (i + 1));
    const double product = real_base * doubled_remainder;
    const double unfused = product + doubled_carry;
    const double fused = std::fma(real_base, doubled_remainder, doubled_carry);
    const std::uint64_t exact = base * 2 * d + 2 * (3 * base - 1) * (i + 1);
    EXPECT_EQ(unfused, static_cast<double>(exact)) << "i " << i;
    EXPECT_EQ(fused, static_cast<double>(exact)) << "i " << i;
    EXPECT_EQ(static_cast<std::uint64_t>(fused), exact) << "i " << i;
  }
}

// Index 0 and the padding see x = 0 only: every constant there must turn it into zeros, so that
// the lanes that ended their pass carry nothing and leave the entries as they were.
TEST_P(FloatingStep, ZeroStaysZeroAtIndexZero) {
  const floating_step_result step = floating_spigot_step(0.0, 0.0, 0, GetParam().base);
  EXPECT_EQ(step.quotient, 0.0);
  EXPECT_EQ(step.doubled_remainder, 0.0);
  EXPECT_EQ(step.doubled_remainder_from_carry, 0.0);
  EXPECT_EQ(step.doubled_carry, 0.0);
}

// The plan of the array's length spends no more bits a pass than the base brings.
TEST_P(FloatingStep, ThePlanSpendsAtMostTheBitsOfTheBase) {
  const decimal_groups groups = GetParam();
  EXPECT_LE(static_cast<double>(centibits_per_pass(groups.width)) / 100,
            std::log2(static_cast<double>(groups.base)));
}

INSTANTIATE_TEST_SUITE_P(Bases, FloatingStep,
                         ::testing::Values(eight_decimal_groups, nine_decimal_groups),
                         [](const ::testing::TestParamInfo<decimal_groups>& info) {
                           return "Base10To" + std::to_string(info.param.width);
                         });

}  // namespace
