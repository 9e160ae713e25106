// The AVX-512 kernel's own source, compiled for AVX2 and FMA with SIMDe in place of AVX-512
// (emulated_avx512.h): its decimals at the counts that CI checks on every x86-64 machine, and,
// where the processor has AVX-512, its remainders against the native kernel's sweep by sweep, so
// that an emulation that drifts from the hardware fails where it can be seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "compared_kernels.h"
#include "dispatch/cpu_features.h"
#include "driver/wavefront_driver.h"
#include "emulated_avx512.h"
#include "emulation_available.h"
#include "proc_cpuinfo.h"
#include "reference_decimals.h"
#include "sampled_counts.h"
#include "sweep/layout.h"
#include "testing/observed_sweeps.h"

namespace {

void expect_exact(std::uint64_t count) {
  const std::string got = wavefront_pi_decimals(count, avx512_emulated_sweep);
  const std::string want = reference_decimals().substr(0, count);
  ASSERT_EQ(got.size(), count) << "count " << count;
  if (got != want) {
    std::size_t first = 0;
    while (got[first] == want[first]) {
      ++first;
    }
    FAIL() << "count " << count << ": decimal " << first + 1 << " is '" << got[first]
           << "', pi has '" << want[first] << "'";
  }
}

class EmulatedAvx512 : public testing::Test {
 protected:
  void SetUp() override { skip_unless_the_emulation_runs_here(); }
};

// The lowest counts one after another, as far as the native suite's exhaustive stretch of every
// vector kernel goes: every way the lanes can end in the array and every count's remainder of
// eight, at small sizes. In slices, each a test, so that ctest -j runs them side by side.
constexpr std::uint64_t lowest_stretch_end = 2000;
constexpr int lowest_stretch_slices = 4;

class EveryCountSlice : public EmulatedAvx512, public testing::WithParamInterface<int> {};

TEST_P(EveryCountSlice, From100To2000) {
  for (std::uint64_t count = 100 + static_cast<std::uint64_t>(GetParam());
       count <= lowest_stretch_end; count += lowest_stretch_slices) {
    ASSERT_NO_FATAL_FAILURE(expect_exact(count));  // the first wrong count tells all
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, EveryCountSlice, testing::Range(0, lowest_stretch_slices),
                         [](const testing::TestParamInfo<int>& info) {
                           return "slice" + std::to_string(info.param);
                         });

// The highest counts, where the arrays are longest and the numbers largest.
class HighestCount : public EmulatedAvx512, public testing::WithParamInterface<std::uint64_t> {};

TEST_P(HighestCount, IsExact) {
  expect_exact(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Counts, HighestCount, testing::Values(99999u, 100000u),
                         [](const testing::TestParamInfo<std::uint64_t>& info) {
                           return std::to_string(info.param);
                         });

// A random sample between them, different in every run unless QELVARIS_SAMPLE_SEED names the
// seed: the test prints the seed it drew, and QELVARIS_SAMPLE_SEED=SEED draws the same counts
// again (tools/check_counts --sample 3 SEED draws them too).
constexpr int sample_size = 3;

std::optional<std::uint64_t> sample_seed() {
  const char* given = std::getenv("QELVARIS_SAMPLE_SEED");
  if (given == nullptr || *given == '\0') {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
  }
  char* end = nullptr;
  const std::uint64_t seed = std::strtoull(given, &end, 10);
  if (*end != '\0') {
    return std::nullopt;
  }
  return seed;
}

class SampledCount : public EmulatedAvx512, public testing::WithParamInterface<int> {};

TEST_P(SampledCount, IsExact) {
  const std::optional<std::uint64_t> seed = sample_seed();
  ASSERT_TRUE(seed.has_value()) << "QELVARIS_SAMPLE_SEED is not a number: "
                                << std::getenv("QELVARIS_SAMPLE_SEED");
  const std::uint64_t count =
      sampled_counts(sample_size, *seed).at(static_cast<std::size_t>(GetParam()));
  std::cout << "count " << count << ", number " << GetParam() << " of " << sample_size
            << " drawn with seed " << *seed << " (QELVARIS_SAMPLE_SEED=" << *seed
            << " draws it again)\n";
  SCOPED_TRACE(testing::Message() << "seed " << *seed);
  expect_exact(count);
}

INSTANTIATE_TEST_SUITE_P(Counts, SampledCount, testing::Range(0, sample_size),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param);
                         });

// FNV-1a over what a sweep left: its top, every doubled remainder and every group. Two sweeps
// that differ anywhere give different digests but with a chance of 2^-64; the test then runs
// both kernels again to the first sweep that differs and reports the first index where.
std::uint64_t digest_of(const sweep_outcome& o) {
  std::uint64_t hash = 14695981039346656037u;
  const auto mix = [&hash](std::uint64_t word) {
    for (int byte = 0; byte < 8; ++byte) {
      hash = (hash ^ ((word >> (8 * byte)) & 0xFF)) * 1099511628211u;
    }
  };
  mix(o.top);
  for (const std::uint64_t r : o.doubled_remainders) {
    mix(r);
  }
  for (const std::uint64_t g : o.group_values) {
    mix(g);
  }
  return hash;
}

// The digest of every sweep of a computation: its outcomes at count 100000 would take hundreds
// of megabytes.
std::vector<std::uint64_t> sweep_digests(const sweep_variant& sweep, std::uint64_t count) {
  std::vector<std::uint64_t> digests;
  wavefront_pi_decimals_observed(count, sweep,
                                 [&](const sweep_outcome& o) { digests.push_back(digest_of(o)); });
  return digests;
}

sweep_outcome outcome_of_sweep(const sweep_variant& sweep, std::uint64_t count, std::size_t s) {
  sweep_outcome kept{};
  std::size_t seen = 0;
  wavefront_pi_decimals_observed(count, sweep, [&](const sweep_outcome& o) {
    if (seen++ == s) {
      kept = o;
    }
  });
  return kept;
}

// Where the two kernels' sweep s first differ.
void report_difference(std::uint64_t count, std::size_t s) {
  const sweep_outcome want = outcome_of_sweep(avx512_sweep, count, s);
  const sweep_outcome got = outcome_of_sweep(avx512_emulated_sweep, count, s);
  SCOPED_TRACE(testing::Message() << "count " << count << ", sweep " << s);
  ASSERT_EQ(got.top, want.top);
  EXPECT_EQ(got.group_values, want.group_values);
  for (std::uint64_t i = 0; i <= want.top; ++i) {
    ASSERT_EQ(got.doubled_remainders[i], want.doubled_remainders[i]) << "index " << i;
  }
}

class AgainstTheProcessor : public EmulatedAvx512,
                            public testing::WithParamInterface<std::uint64_t> {
 protected:
  void SetUp() override {
    EmulatedAvx512::SetUp();
    if (!IsSkipped()) {
      skip_unless_runs_here(*kernel_row_of("avx512"));  // the native kernel, to compare with
    }
  }
};

// Counts where a sweep's lanes end in the middle of a vector (100, 103), larger ones whose
// arrays cross several powers of two, and the largest.
TEST_P(AgainstTheProcessor, LeavesTheNativeKernelsRemaindersAfterEverySweep) {
  const std::uint64_t count = GetParam();
  const std::vector<std::uint64_t> want = sweep_digests(avx512_sweep, count);
  const std::vector<std::uint64_t> got = sweep_digests(avx512_emulated_sweep, count);
  ASSERT_FALSE(want.empty()) << "count " << count << ": no sweep observed";
  ASSERT_EQ(got.size(), want.size()) << "count " << count;
  for (std::size_t s = 0; s < want.size(); ++s) {
    if (got[s] != want[s]) {
      report_difference(count, s);
      FAIL() << "count " << count << ": sweep " << s << " differs";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Avx512, AgainstTheProcessor,
                         testing::Values(100u, 103u, 1000u, 27182u, 100000u),
                         [](const testing::TestParamInfo<std::uint64_t>& info) {
                           return std::to_string(info.param);
                         });

}  // namespace
