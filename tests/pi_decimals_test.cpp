#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pi_decimals.h"
#include "reference_digits.h"
#include "textbook_spigot.h"

namespace {

using generator = std::string (*)(std::uint64_t);

struct kernel {
  const char* name;
  generator compute;
  // Every count from 100 up to this one is checked; the textbook kernel is quadratic with a
  // slow constant, so it gets a shorter stretch than the fast ones.
  std::uint64_t exhaustive_up_to;
  // Counts up to this one are affordable one by one.
  std::uint64_t largest_affordable;
};

const kernel kernels[] = {
    {"textbook", textbook_pi_decimals, 1200, 10000},
    {"pi_decimals", pi_decimals, 1200, 10000},
};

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

class Kernel : public testing::TestWithParam<kernel> {};

TEST_P(Kernel, EveryCountInTheExhaustiveStretch) {
  const kernel& k = GetParam();
  for (std::uint64_t count = 100; count <= k.exhaustive_up_to; ++count) {
    expect_exact(k, count);
  }
}

TEST_P(Kernel, CountsWhoseLastDecimalIsFollowedByAZero) {
  // A base-10 spigot with exactly floor(10n/3) + 1 entries is one low at these three.
  for (const std::uint64_t count : {158u, 166u, 359u}) {
    expect_exact(GetParam(), count);
  }
}

TEST_P(Kernel, CountsFollowedByRunsOfZerosOrNines) {
  const kernel& k = GetParam();
  const std::vector<std::uint64_t> counts = counts_before_runs(3, k.largest_affordable);
  ASSERT_FALSE(counts.empty());
  for (const std::uint64_t count : counts) {
    expect_exact(k, count);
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

}  // namespace
