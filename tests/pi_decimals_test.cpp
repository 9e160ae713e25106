#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "cpu_features.h"
#include "pi_decimals.h"
#include "proc_cpuinfo.h"
#include "reference_digits.h"
#include "spigot_kernels.h"
#include "textbook_spigot.h"

namespace {

using generator = std::string (*)(std::uint64_t);

bool always_available() {
  return true;
}

struct kernel {
  const char* name;
  generator compute;
  // False where this machine cannot run the kernel (the test is then skipped).
  bool (*available)();
  // The /proc/cpuinfo flag of the processor feature that available() looks for, or nullptr.
  // Where /proc/cpuinfo lists it, the kernel's tests fail instead of skipping: a detection
  // that no longer finds the feature must not pass as a machine without it.
  const char* cpuinfo_flag;
  // Every count from 100 up to this one is checked; the textbook kernel is quadratic with a
  // slow constant, so it gets a shorter stretch than the fast ones.
  std::uint64_t exhaustive_up_to;
  // Counts followed by a run of three or more 0s or 9s are checked up to this one.
  std::uint64_t runs_up_to;
  // The largest count checked; the spread of counts checked lies below it.
  std::uint64_t largest_affordable;
};

const kernel avx2_kernel = {"avx2", avx2_pi_decimals, cpu_has_avx2, "avx2", 2000, 100000, 100000};

// The fast kernels differ only in how a sweep is computed and compute the same numbers; the
// AVX2 one, being the fast one, takes the most expensive list (every count before a run up to
// 100000). pi_decimals is whichever of the two this machine picks.
const kernel kernels[] = {
    {"textbook", textbook_pi_decimals, always_available, nullptr, 1200, 10000, 10000},
    {"scalar", scalar_pi_decimals, always_available, nullptr, 2000, 20000, 100000},
    avx2_kernel,
    {"pi_decimals", pi_decimals, always_available, nullptr, 2000, 20000, 100000},
};

// From a fixture's SetUp: skips the test where the machine cannot run `k`, and fails it where
// /proc/cpuinfo says that the machine can.
void skip_unless_available(const kernel& k) {
  if (k.available()) {
    return;
  }
  if (k.cpuinfo_flag != nullptr && cpuinfo_lists_flag(k.cpuinfo_flag).value_or(false)) {
    FAIL() << k.name << " is reported unavailable, but /proc/cpuinfo lists " << k.cpuinfo_flag;
  }
  GTEST_SKIP() << k.name << " needs a processor feature this machine lacks";
}

void PrintTo(const kernel& k, std::ostream* os) {
  *os << k.name;
}

std::string kernel_name(const testing::TestParamInfo<kernel>& info) {
  return info.param.name;
}

void expect_exact(const kernel& k, std::uint64_t count) {
  const std::string got = k.compute(count);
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
  void SetUp() override { skip_unless_available(GetParam()); }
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
  expect_exact(GetParam(), GetParam().largest_affordable);
}

TEST_P(Kernel, RepeatedCallsAgree) {
  const kernel& k = GetParam();
  EXPECT_EQ(k.compute(1000), k.compute(1000));
}

INSTANTIATE_TEST_SUITE_P(Kernels, Kernel, testing::ValuesIn(kernels), kernel_name);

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
// right at a power of two or of ten.
std::vector<std::uint64_t> spread_of_counts(std::uint64_t largest) {
  std::vector<std::uint64_t> counts;
  for (const std::uint64_t count :
       {2001u, 4096u, 9973u, 10000u, 16384u, 25000u, 33333u, 50000u, 65536u, 77777u, 99999u}) {
    if (count < largest) {
      counts.push_back(count);
    }
  }
  return counts;
}

class KernelSlice : public testing::TestWithParam<std::tuple<kernel, int>> {
 protected:
  void SetUp() override { skip_unless_available(kernel_under_test()); }

  const kernel& kernel_under_test() const { return std::get<0>(GetParam()); }

  void expect_exact_in_slice(const std::vector<std::uint64_t>& counts) const {
    ASSERT_FALSE(counts.empty());
    for (std::size_t i = static_cast<std::size_t>(std::get<1>(GetParam())); i < counts.size();
         i += slices) {
      expect_exact(kernel_under_test(), counts[i]);
    }
  }
};

TEST_P(KernelSlice, EveryCountInTheExhaustiveStretch) {
  expect_exact_in_slice(every_count(kernel_under_test().exhaustive_up_to));
}

TEST_P(KernelSlice, CountsFollowedByRunsOfZerosOrNines) {
  expect_exact_in_slice(counts_before_runs(3, kernel_under_test().runs_up_to));
}

TEST_P(KernelSlice, SpreadOfCountsUpToTheLargest) {
  expect_exact_in_slice(spread_of_counts(kernel_under_test().largest_affordable));
}

std::string kernel_slice_name(const testing::TestParamInfo<std::tuple<kernel, int>>& info) {
  return std::string(std::get<0>(info.param).name) + "_slice" +
         std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelSlice,
                         testing::Combine(testing::ValuesIn(kernels), testing::Range(0, slices)),
                         kernel_slice_name);

class FastKernels : public testing::Test {
 protected:
  void SetUp() override { skip_unless_available(avx2_kernel); }
};

// The two fast kernels are meant to compute the very same numbers, lane for lane: any
// difference in their output is a fault in one of them, whatever the reference says.
TEST_F(FastKernels, ScalarAndAvx2AgreeOnASpreadOfCounts) {
  for (const std::uint64_t count : {100u, 101u, 102u, 103u, 1000u, 4321u, 27182u}) {
    EXPECT_EQ(scalar_pi_decimals(count), avx2_pi_decimals(count)) << "at count " << count;
  }
}

}  // namespace
