#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "dispatch/kernels.h"
#include "driver/wavefront_driver.h"
#include "sweep/layout.h"

// The doubled carry into index 0 over the whole of the largest count: a whole computation for
// each kernel, so it runs with the kernels' counts (label exactness) rather than in the quick loop.
namespace {

// A sweep_variant that runs another's sweep and keeps the largest doubled carry into index 0
// that any of its lanes brings down (sweep_job::doubled_carries_into_zero).
const sweep_variant* measured_sweep = nullptr;
std::uint64_t largest_carry_into_zero = 0;

void run_and_measure_carries(sweep_job& job) {
  measured_sweep->run(job);
  for (int lane = 0; lane < measured_sweep->lanes; ++lane) {
    largest_carry_into_zero =
        std::max(largest_carry_into_zero, job.doubled_carries_into_zero[lane]);
  }
}

// The doubled carry into index 0 stays below the bound that sweep/layout.h states and the driver's
// index 0 relies on, over the whole of the largest count, for every kernel built here (one case
// each, so that ctest runs them side by side): 10^9 at eight decimals a pass, 6 * 10^9 at nine.
std::uint64_t carry_bound_of(const sweep_variant& sweep) {
  return sweep.groups.base == nine_decimal_groups.base ? 6000000000u : 1000000000u;
}

class KernelCarryIntoIndexZero : public testing::TestWithParam<std::string> {};

TEST_P(KernelCarryIntoIndexZero, StaysBelowItsBoundAtTheLargestCount) {
  const spigot_kernel* const kernel = find_spigot_kernel(GetParam().c_str());
  ASSERT_NE(kernel, nullptr);
  if (!kernel->runs_here()) {
    GTEST_SKIP() << GetParam() << " cannot run on this processor";
  }
  const sweep_variant* const sweep = kernel->sweep;
  ASSERT_NE(sweep, nullptr);
  measured_sweep = sweep;
  largest_carry_into_zero = 0;
  sweep_variant measuring = *sweep;
  measuring.run = run_and_measure_carries;
  EXPECT_EQ(wavefront_pi_decimals(100000, measuring).size(), 100000u);
  EXPECT_GT(largest_carry_into_zero, 0u);
  EXPECT_LT(largest_carry_into_zero, carry_bound_of(*sweep));
  std::cout << GetParam() << ": the largest doubled carry into index 0 is "
            << largest_carry_into_zero << "\n";
}

std::vector<std::string> built_kernel_names() {
  std::vector<std::string> names;
  for (const spigot_kernel& kernel : built_spigot_kernels()) {
    names.emplace_back(kernel.name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelCarryIntoIndexZero, testing::ValuesIn(built_kernel_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
