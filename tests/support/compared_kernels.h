#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dispatch/kernels.h"
#include "pi_decimals.h"
#include "sweep/layout.h"
#include "sweep/numbers.h"
#include "textbook/textbook_spigot.h"

// The kernels as the tests, the benchmark and the tools know them: one row a kernel, of every
// processor family, so that a new kernel is one row here (and its entry in
// dispatch/kernels.cpp).

// What a kernel's step computes in: a reference is a whole computation of its own, without a
// sweep (the textbook spigot, and pi_decimals, which runs the kernel chosen here).
enum class kernel_step { reference, integer, floating };

// How far tests/unit/kernel_exactness_test.cpp checks a kernel against the reference decimals.
struct exactness_plan {
  // Every count from 100 up to this one.
  std::uint64_t exhaustive_up_to;
  // The counts followed by a run of three or more 0s or 9s, up to this one.
  std::uint64_t runs_up_to;
  // The largest count checked; a spread of counts lies below it.
  std::uint64_t largest_affordable;
};

struct kernel_row {
  const char* name;  // its name in dispatch/kernels.h, or "textbook" or "pi_decimals"
  kernel_step step;
  // The sweep its entry in dispatch/kernels.h must run; nullptr for a reference.
  const sweep_variant* sweep;
  // The decimals each pass releases: the base of its steps (sweep/numbers.h). A kernel's base
  // is stated here alone, and the tests of its sweep and of its step take it from here.
  decimal_groups groups;
  // The /proc/cpuinfo flag of the processor feature that its runs_here looks for, or nullptr.
  // Where /proc/cpuinfo lists it, the kernel's tests fail instead of skipping: a detection that
  // no longer finds the feature must not pass as a machine without it.
  const char* cpuinfo_flag;
  exactness_plan plan;
};

// A row shows as its kernel's name where GoogleTest prints it (in a failure and in the listing
// ctest takes its tests from), not as its bytes; argument-dependent lookup finds it here, in the
// namespace of kernel_row.
inline void PrintTo(const kernel_row& row, std::ostream* os) {
  *os << row.name;
}

// The textbook spigot releases one decimal a pass. pi_decimals has no base of its own.
inline constexpr decimal_groups one_decimal_groups{10, 1};
inline constexpr decimal_groups no_groups{0, 0};

// The plans: the textbook spigot is quadratic with a slow constant, so it gets a shorter stretch
// than the fast ones; its counts before runs reach 12000, where there are 17 of them, one at
// least for each slice of kernel_exactness_test's KernelSlice. The fastest integer kernel (avx2)
// and the fastest floating-point one (avx512) take the most expensive list, every count before a
// run up to 100000. scalar computes avx2's very remainders (pi/sweep/layout.h). sse2 does not:
// where two rows share a shift its upper lane divides with another reciprocal, so its
// remainders may differ. Its lighter list rests on tests/unit/sse2_lanes_test.cpp, which holds
// that division within one of the true quotient at every index of the largest count, and on
// tools/check-all-counts.sh, run on every count to 100000. neon divides as avx512 does, both at
// nine decimals a pass: its lighter list rests on tools/check_neon_step, which holds its step at
// every index of the largest count, and on the ARM64 counts that .ci/run checks under qemu.
inline constexpr kernel_row kernel_table[] = {
    {"textbook",
     kernel_step::reference,
     nullptr,
     one_decimal_groups,
     nullptr,
     {1200, 12000, 12000}},
    {"scalar",
     kernel_step::integer,
     &scalar_sweep,
     eight_decimal_groups,
     nullptr,
     {2000, 20000, 100000}},
    {"sse2",
     kernel_step::integer,
     &sse2_sweep,
     eight_decimal_groups,
     nullptr,
     {2000, 20000, 100000}},
    {"avx2",
     kernel_step::integer,
     &avx2_sweep,
     eight_decimal_groups,
     "avx2",
     {2000, 100000, 100000}},
    {"avx512",
     kernel_step::floating,
     &avx512_sweep,
     nine_decimal_groups,
     "avx512f",
     {2000, 100000, 100000}},
    {"neon",
     kernel_step::floating,
     &neon_sweep,
     nine_decimal_groups,
     nullptr,
     {2000, 20000, 100000}},
    {"pi_decimals", kernel_step::reference, nullptr, no_groups, nullptr, {2000, 20000, 100000}},
};

// The row of the kernel of that name, or nullptr.
inline const kernel_row* kernel_row_of(std::string_view name) {
  for (const kernel_row& row : kernel_table) {
    if (name == row.name) {
      return &row;
    }
  }
  return nullptr;
}

// What the tests, the benchmark and peak_memory set side by side, in this order: the textbook
// spigot (the slow reference), every kernel of built_spigot_kernels(), and pi_decimals (the
// kernel chosen for this processor). The first and the last run on every processor. Each has a
// row in kernel_table; tests/unit/pi_decimals_test.cpp fails for a kernel that has none.
inline std::vector<spigot_kernel> compared_kernels() {
  std::vector<spigot_kernel> kernels = {
      {"textbook", textbook_pi_decimals, runs_on_every_processor}};
  const std::span<const spigot_kernel> built = built_spigot_kernels();
  kernels.insert(kernels.end(), built.begin(), built.end());
  kernels.push_back({"pi_decimals", pi_decimals, runs_on_every_processor});
  return kernels;
}
