#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "compared_kernels.h"
#include "dispatch/kernels.h"
#include "proc_cpuinfo.h"
#include "sweep/layout.h"

namespace {

// Every kernel that runs here must agree with the scalar one, count for count: a difference
// is a fault in one of them, whatever the reference says, and shows on counts (such as 101 to
// 103) where a sweep's lanes end in the middle of a vector.
TEST(Kernels, AllAgreeWithTheScalarKernelOnASpreadOfCounts) {
  const spigot_kernel* scalar = find_spigot_kernel("scalar");
  ASSERT_NE(scalar, nullptr);
  for (const spigot_kernel& k : built_spigot_kernels()) {
    if (!k.runs_here()) {
      continue;
    }
    for (const std::uint64_t count : {100u, 101u, 102u, 103u, 1000u, 4321u, 27182u}) {
      EXPECT_EQ(scalar->decimals_of(count), k.decimals_of(count))
          << k.name << " at count " << count;
    }
  }
}

// Each entry of the dispatch runs its own instruction set's sweep, at the base its row of the
// kernel table gives: an entry that ran another kernel's sweep would give the same decimals at
// another speed, which no count shows. And every sweep built here has its entry.
TEST(Kernels, EveryEntryRunsTheSweepOfItsRowAtItsBase) {
  for (const spigot_kernel& k : built_spigot_kernels()) {
    SCOPED_TRACE(k.name);
    const kernel_row* const row = kernel_row_of(k.name);
    ASSERT_NE(row, nullptr) << "no row in the kernel table (tests/support/compared_kernels.h)";
    ASSERT_NE(k.sweep, nullptr);
    EXPECT_EQ(k.sweep, row->sweep) << "the entry runs another kernel's sweep";
    EXPECT_EQ(k.sweep->groups.base, row->groups.base);
    EXPECT_EQ(k.sweep->groups.width, row->groups.width);
    EXPECT_EQ(k.sweep->entry_of == floating_remainder_entry, row->step == kernel_step::floating);
  }
  for (const kernel_row& row : kernel_table) {
    if (row.sweep != nullptr && row.sweep->run != nullptr) {
      const spigot_kernel* const entry = find_spigot_kernel(row.name);
      EXPECT_TRUE(entry != nullptr && entry->sweep == row.sweep)
          << row.name << "'s sweep is built, but no entry of that name runs it";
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
