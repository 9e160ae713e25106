// The floating-point step of pi/sweep/floating_step.h: its bounds at every index the largest
// count reaches, at both bases (10^8 and 10^9): every value an exact integer below 2^53, the
// quotient the true one or one low, and one low only where the divisor divides x; and each
// floating-point kernel's own step held to them there, at its base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_name.h"
#include "compared_kernels.h"
#include "driver/array_plan.h"
#include "floating_step_walk.h"
#include "proc_cpuinfo.h"
#include "sweep/floating_step.h"
#include "sweep/layout.h"
#include "testing/instruction_set_hooks.h"

namespace {

constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
constexpr std::uint64_t highest_index = highest_index_of_the_largest_count;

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

// The plan of the array's length (driver/array_plan.h) spends no more bits than the base brings:
// after p passes its top lies at most p log2(B) below the first one, at every pass until it
// reaches 1, for counts small and large. A top that falls faster cuts the array too short.
TEST_P(FloatingStep, ThePlanSpendsAtMostTheBitsOfTheBase) {
  const decimal_groups groups = GetParam();
  const double bits_of_the_base = std::log2(static_cast<double>(groups.base));
  for (const std::uint64_t count : {100u, 101u, 4321u, 27182u, 100000u}) {
    const std::uint64_t first_top = top_after_passes(count, 0, groups);
    std::uint64_t passes = 0;
    for (std::uint64_t top = first_top; top > 1; top = top_after_passes(count, ++passes, groups)) {
      ASSERT_LE(static_cast<double>(first_top - top),
                static_cast<double>(passes) * bits_of_the_base)
          << "count " << count << ", after " << passes << " passes";
    }
    EXPECT_GT(passes, count / static_cast<std::uint64_t>(groups.width)) << "count " << count;
  }
}

INSTANTIATE_TEST_SUITE_P(Bases, FloatingStep,
                         ::testing::Values(eight_decimal_groups, nine_decimal_groups),
                         [](const ::testing::TestParamInfo<decimal_groups>& info) {
                           return "Base10To" + std::to_string(info.param.width);
                         });

}  // namespace

namespace {

// The floating-point kernels of the kernel table that this processor family builds.
std::vector<kernel_row> built_floating_kernels() {
  std::vector<kernel_row> rows;
  for (const kernel_row& row : kernel_table) {
    if (row.step == kernel_step::floating && row.sweep->run != nullptr) {
      rows.push_back(row);
    }
  }
  return rows;
}

// Each kernel's own step, through its hook (pi/testing/instruction_set_hooks.h), held to the
// bounds at the base of its row in the kernel table. The NEON kernel's runs under qemu, in
// tools/check_neon_step: the suite is not built for ARM64.
class FloatingKernelStep : public testing::TestWithParam<kernel_row> {
 protected:
  void SetUp() override { skip_unless_runs_here(GetParam()); }

  static floating_walk_result walk(const kernel_row& row, bool padding) {
    if (std::string_view(row.name) == "avx512") {
      return padding ? walk_padding<8>(avx512_floating_step)
                     : walk_floating_step<8>(avx512_floating_step, row.groups.base);
    }
    ADD_FAILURE() << "no hook runs the step of " << row.name << " here";
    return {0, ""};
  }
};

// At every index of the largest count, x at its extremes: the largest the walk down the array
// allows, the multiples of d next to it, one below and one above them, and the smallest ones;
// every value exact, the quotient the true one or one low only where d divides x. The largest x
// is where the kernel's fused B A + C must stay exact.
TEST_P(FloatingKernelStep, QuotientIsTheTrueOneOrOneLowWhereTheDivisorDividesX) {
  const floating_walk_result result = walk(GetParam(), false);
  EXPECT_EQ(result.first_wrong, "");
  EXPECT_GT(result.steps_checked, highest_index);
  std::cout << GetParam().name << ": " << result.steps_checked << " steps checked\n";
}

// Index 0 and the padding see x = 0 only: the kernel's constants there (the padding's zeros,
// index 0's reciprocal) must turn it into zeros, so that the lanes that ended their pass carry
// nothing and leave the entries as they were.
TEST_P(FloatingKernelStep, ZeroStaysZeroAtIndexZeroAndInThePadding) {
  const floating_walk_result result = walk(GetParam(), true);
  EXPECT_EQ(result.first_wrong, "");
  EXPECT_GT(result.steps_checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kernels, FloatingKernelStep, testing::ValuesIn(built_floating_kernels()),
                         case_name());
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FloatingKernelStep);

}  // namespace
