#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "case_name.h"
#include "compared_kernels.h"
#include "dispatch/kernels.h"
#include "proc_cpuinfo.h"
#include "reference_decimals.h"

namespace {

// A kernel under test: its computation, and its row of the kernel table, which says how far it
// is checked.
struct kernel {
  const char* name;
  decimals_source decimals_of;
  const kernel_row* row;
};

std::vector<kernel> kernels_under_test() {
  std::vector<kernel> kernels;
  for (const spigot_kernel& compared : compared_kernels()) {
    const kernel_row* const row = kernel_row_of(compared.name);
    if (row == nullptr) {
      continue;  // Kernels.EveryEntryRunsTheSweepOfItsRowAtItsBase fails for it
    }
    kernels.push_back({compared.name, compared.decimals_of, row});
  }
  return kernels;
}

const std::vector<kernel> kernels = kernels_under_test();

void expect_exact(const kernel& k, std::uint64_t count) {
  const std::string got = k.decimals_of(count);
  const std::string want = reference_decimals().substr(0, count);
  ASSERT_EQ(got.size(), count) << k.name << " at count " << count;
  if (got != want) {
    std::size_t first = 0;
    while (got[first] == want[first]) {
      ++first;
    }
    FAIL() << k.name << " at count " << count << ": decimal " << first + 1 << " is '" << got[first]
           << "', pi has '" << want[first] << "'";
  }
}

// Counts whose next decimals are a run of at least `run` equal 0s or 9s: there the last decimal
// depends on the very end of the remainder array, and a spigot that is short by a little gets
// it wrong. Found in the reference, so no count is hand-picked.
std::vector<std::uint64_t> counts_before_runs(std::size_t run, std::uint64_t up_to) {
  const std::string& pi = reference_decimals();
  std::vector<std::uint64_t> counts;
  for (std::uint64_t count = 100; count <= up_to && count + run <= pi.size(); ++count) {
    const char next = pi[count];
    if ((next == '0' || next == '9') && pi.compare(count, run, std::string(run, next)) == 0) {
      counts.push_back(count);
    }
  }
  return counts;
}

class Kernel : public testing::TestWithParam<kernel> {
 protected:
  void SetUp() override { skip_unless_runs_here(*GetParam().row); }
};

TEST_P(Kernel, CountsWhoseLastDecimalIsFollowedByAZero) {
  // A base-10 spigot with exactly floor(10n/3) + 1 entries is one low at these three.
  for (const std::uint64_t count : {158u, 166u, 359u}) {
    expect_exact(GetParam(), count);
  }
}

TEST_P(Kernel, SixNinesAreReleasedAsNines) {
  // Decimals 762 to 767 are 999999 and decimal 768 is an 8.
  for (const std::uint64_t count : {761u, 762u, 764u, 766u, 767u, 768u, 769u}) {
    expect_exact(GetParam(), count);
  }
}

TEST_P(Kernel, LargestAffordableCount) {
  expect_exact(GetParam(), GetParam().row->plan.largest_affordable);
}

TEST_P(Kernel, RepeatedCallsAgree) {
  const kernel& k = GetParam();
  EXPECT_EQ(k.decimals_of(1000), k.decimals_of(1000));
}

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, testing::ValuesIn(kernels), case_name());

// The long lists of counts are cut into slices, each a test of its own, so that ctest -j runs
// them side by side. Slice s takes every slices-th count starting at the s-th, which spreads
// the large (slow) counts evenly.
constexpr int slices = 16;

std::vector<std::uint64_t> every_count(std::uint64_t up_to) {
  std::vector<std::uint64_t> counts;
  for (std::uint64_t count = 100; count <= up_to; ++count) {
    counts.push_back(count);
  }
  return counts;
}

// Counts between 2000 and the largest one (which LargestAffordableCount checks), a few of them
// right at a power of two or of ten; below a small largest, so few of those that some slices
// would check nothing, evenly spread ones between them make up one count for each slice.
std::vector<std::uint64_t> spread_of_counts(std::uint64_t largest) {
  std::vector<std::uint64_t> counts;
  for (const std::uint64_t count :
       {2001u, 4096u, 9973u, 10000u, 16384u, 25000u, 33333u, 50000u, 65536u, 77777u, 99999u}) {
    if (count < largest) {
      counts.push_back(count);
    }
  }
  const auto wanted = static_cast<std::size_t>(slices);
  const std::uint64_t missing = counts.size() < wanted ? wanted - counts.size() : 0;
  for (std::uint64_t k = 1; k <= missing; ++k) {
    counts.push_back(2000 + k * (largest - 2000) / (missing + 1));
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

class KernelSlice : public testing::TestWithParam<std::tuple<kernel, int>> {
 protected:
  void SetUp() override { skip_unless_runs_here(*kernel_under_test().row); }

  const kernel& kernel_under_test() const { return std::get<0>(GetParam()); }

  // Every slice checks at least one count: a slice beyond the end of the list would pass
  // without having checked anything.
  void expect_exact_in_slice(const std::vector<std::uint64_t>& counts) const {
    const auto slice = static_cast<std::size_t>(std::get<1>(GetParam()));
    ASSERT_LT(slice, counts.size()) << "the list has too few counts for " << slices << " slices";
    for (std::size_t i = slice; i < counts.size(); i += slices) {
      expect_exact(kernel_under_test(), counts[i]);
    }
  }
};

TEST_P(KernelSlice, EveryCountInTheExhaustiveStretch) {
  expect_exact_in_slice(every_count(kernel_under_test().row->plan.exhaustive_up_to));
}

TEST_P(KernelSlice, CountsFollowedByRunsOfZerosOrNines) {
  expect_exact_in_slice(counts_before_runs(3, kernel_under_test().row->plan.runs_up_to));
}

TEST_P(KernelSlice, SpreadOfCountsUpToTheLargest) {
  expect_exact_in_slice(spread_of_counts(kernel_under_test().row->plan.largest_affordable));
}

std::string kernel_slice_name(const testing::TestParamInfo<std::tuple<kernel, int>>& info) {
  return std::string(std::get<0>(info.param).name) + "_slice" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSlice,
                         testing::Combine(testing::ValuesIn(kernels), testing::Range(0, slices)),
                         kernel_slice_name);

}  // namespace
