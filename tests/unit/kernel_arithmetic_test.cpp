// The kernels' arithmetic, sweep by sweep, against the portable kernel's: what each sweep leaves
// in the array and takes out of it, not only the decimals at the end, and how far into the row
// shifts any sweep reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "proc_cpuinfo.h"
#include "spigot_kernels.h"
#include "spigot_plan.h"
#include "wavefront.h"
#include "wavefront_spigot.h"

namespace {

// Counts where a sweep's lanes end in the middle of a vector (101 to 103), and larger ones
// whose arrays cross several powers of two.
constexpr std::uint64_t counts[] = {100, 101, 102, 103, 1000, 4321, 27182};

std::vector<sweep_outcome> outcomes_of(const sweep_variant& sweep, std::uint64_t count) {
  std::vector<sweep_outcome> outcomes;
  wavefront_pi_decimals_observed(count, sweep,
                                 [&](const sweep_outcome& o) { outcomes.push_back(o); });
  return outcomes;
}

// A kernel of this processor family, by the name spigot_kernels.h gives it, and its sweep.
struct named_kernel {
  const char* name;
  const sweep_variant& sweep;
  const char* cpuinfo_flag;  // the /proc/cpuinfo flag it needs, or nullptr
};

const named_kernel integer_kernels[] = {
    {"sse2", sse2_sweep, nullptr},
    {"avx2", avx2_sweep, "avx2"},
};

// Skips where the kernel is not built or cannot run here, and fails where /proc/cpuinfo says it
// can.
void skip_unless_runs_here(const char* name, const char* cpuinfo_flag) {
  const spigot_kernel* k = find_spigot_kernel(name);
  if (k != nullptr && k->runs_here()) {
    return;
  }
  if (cpuinfo_flag != nullptr && cpuinfo_lists_flag(cpuinfo_flag).value_or(false)) {
    FAIL() << name << " does not run here, but /proc/cpuinfo lists " << cpuinfo_flag;
  }
  GTEST_SKIP() << name << " is not built for this processor or cannot run on it";
}

// The AVX2 kernel divides with the very shifts and reciprocals of the portable one at every
// index, row 0's own included: the same remainders, entry for entry, after every sweep.
TEST(KernelArithmetic, Avx2LeavesThePortableKernelsRemaindersAfterEverySweep) {
  skip_unless_runs_here("avx2", "avx2");
  for (const std::uint64_t count : counts) {
    const std::vector<sweep_outcome> want = outcomes_of(scalar_sweep, count);
    const std::vector<sweep_outcome> got = outcomes_of(avx2_sweep, count);
    ASSERT_EQ(got.size(), want.size()) << "count " << count;
    for (std::size_t s = 0; s < want.size(); ++s) {
      ASSERT_EQ(got[s].top, want[s].top);
      ASSERT_EQ(got[s].groups, want[s].groups) << "count " << count << ", sweep " << s;
      for (std::uint64_t i = 0; i <= want[s].top; ++i) {
        ASSERT_EQ(got[s].doubled_remainders[i], want[s].doubled_remainders[i])
            << "count " << count << ", sweep " << s << ", index " << i;
      }
    }
  }
}

// Arithmetic modulo the largest prime below 2^32, where every divisor 2i + 1 of the array has
// an inverse; residues below 2^32 multiply within 64 bits.
constexpr std::uint64_t prime = 4294967291;

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return a % prime * (b % prime) % prime;
}

// The inverses of 1 .. n modulo the prime: inverse(k) = -(p div k) * inverse(p mod k).
std::vector<std::uint64_t> inverses_up_to(std::uint64_t n) {
  std::vector<std::uint64_t> inverse(n + 1, 1);
  for (std::uint64_t k = 2; k <= n; ++k) {
    inverse[k] = prime - times(prime / k, inverse[prime % k]);
  }
  return inverse;
}

// Twice the number the array stands for, 2a[0] + (1/3)(2a[1] + (2/5)(2a[2] + ...)), modulo the
// prime: equal numbers give equal residues, and a fault that changes the number shows here
// though the groups may not yet show it.
std::uint64_t doubled_value_modulo_prime(const sweep_outcome& o,
                                         const std::vector<std::uint64_t>& inverse) {
  std::uint64_t value = o.doubled_remainders[o.top];
  for (std::uint64_t i = o.top; i >= 1; --i) {
    value = (o.doubled_remainders[i - 1] + times(times(value, i), inverse[2 * i + 1])) % prime;
  }
  return value;
}

class IntegerKernel : public testing::TestWithParam<named_kernel> {
 protected:
  void SetUp() override { skip_unless_runs_here(GetParam().name, GetParam().cpuinfo_flag); }
};

// What holds for every integer kernel, the SSE2 one too, whose upper lane divides with the lower
// lane's shift and so may leave other lazy remainders (wavefront.h): after each sweep the groups
// are the portable kernel's, every doubled remainder 2a[i] lies below 4(2i + 1), and the array
// stands for the same number.
TEST_P(IntegerKernel, EverySweepTakesTheSameGroupsAndLeavesTheSameNumber) {
  for (const std::uint64_t count : counts) {
    const std::vector<sweep_outcome> want = outcomes_of(scalar_sweep, count);
    const std::vector<sweep_outcome> got = outcomes_of(GetParam().sweep, count);
    ASSERT_EQ(got.size(), want.size()) << "count " << count;
    const std::vector<std::uint64_t> inverse = inverses_up_to(2 * want[0].top + 1);
    for (std::size_t s = 0; s < want.size(); ++s) {
      SCOPED_TRACE(testing::Message() << "count " << count << ", sweep " << s);
      ASSERT_EQ(got[s].top, want[s].top);
      ASSERT_EQ(got[s].groups, want[s].groups);
      for (std::uint64_t i = 1; i <= got[s].top; ++i) {
        ASSERT_LT(got[s].doubled_remainders[i], 4 * (2 * i + 1)) << "index " << i;
      }
      EXPECT_EQ(doubled_value_modulo_prime(got[s], inverse),
                doubled_value_modulo_prime(want[s], inverse));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, IntegerKernel, testing::ValuesIn(integer_kernels), case_name());

// The integer kernels read the row shifts four bytes at a time at most (row_shifts_read_ahead).
// For every count, the array of shifts reaches the highest byte that any of their sweeps reads:
// a load past its end reads another allocation's bytes, which neither valgrind nor the address
// sanitizer sees in a load that an instruction such as vpmovzxbq folds in.
TEST(KernelArithmetic, EverySweepReadsRowShiftsInsideTheArray) {
  for (const sweep_variant* sweep : {&scalar_sweep, &sse2_sweep, &avx2_sweep}) {
    if (sweep->run == nullptr) {
      continue;  // not built for this processor family
    }
    ASSERT_NE(sweep->row_shifts_read_end, nullptr);
    for (std::uint64_t count = 100; count <= 100000; ++count) {
      const std::uint64_t first_top = top_after_passes(count, 0);
      const std::uint64_t size = row_shifts_size(first_top, *sweep);
      // The top only falls from one sweep to the next, so the first sweep reads the furthest.
      const std::uint64_t read_end = sweep->row_shifts_read_end(first_top / wavefront_skew);
      ASSERT_LE(read_end, size) << "count " << count << ", " << sweep->lanes << " lanes";
    }
  }
}

}  // namespace
