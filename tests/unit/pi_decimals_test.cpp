#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "proc_cpuinfo.h"
#include "spigot_kernels.h"

namespace {

// Every kernel that runs here must agree with the portable one, count for count: a difference
// is a fault in one of them, whatever the reference says, and shows on counts (such as 101 to
// 103) where a sweep's lanes end in the middle of a vector.
TEST(Kernels, AllAgreeWithThePortableKernelOnASpreadOfCounts) {
  const spigot_kernel* portable = find_spigot_kernel("scalar");
  ASSERT_NE(portable, nullptr);
  for (const spigot_kernel& k : built_spigot_kernels()) {
    if (!k.runs_here()) {
      continue;
    }
    for (const std::uint64_t count : {100u, 101u, 102u, 103u, 1000u, 4321u, 27182u}) {
      EXPECT_EQ(portable->pi_decimals(count), k.pi_decimals(count))
          << k.name << " at count " << count;
    }
  }
}

// pi_decimals runs the fastest kernel that the processor offers, as Linux lists its features
// apart from the dispatch's own detection: the AVX-512 kernel where /proc/cpuinfo lists
// avx512f, the AVX2 kernel where it lists avx2 alone, else the SSE2 kernel. Under qemu-x86_64,
// where /proc/cpuinfo is still the host's, tests/emulated/kernel_choice.cpp checks the choice
// on each emulated processor by name.
TEST(Kernels, PiDecimalsRunsTheFastestKernelThatProcCpuinfoAllows) {
  const std::optional<bool> avx512 = cpuinfo_lists_flag("avx512f");
  const std::optional<bool> avx2 = cpuinfo_lists_flag("avx2");
  if (!avx512.has_value() || !avx2.has_value()) {
    GTEST_SKIP() << "no /proc/cpuinfo of an x86 processor to read";
  }
  const char* expected = *avx512 ? "avx512" : *avx2 ? "avx2" : "sse2";
  EXPECT_STREQ(chosen_kernel_name(), expected);
}

}  // namespace
