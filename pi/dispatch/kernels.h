#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pi_decimals.h"

struct sweep_variant;

// The kernels behind pi_decimals, for the tests, the benchmark and the tools to call one by
// one. Every one returns pi's first `count` decimals for every count from 100 to 100000,
// computed the same way (passes of its base, 10^8 or 10^9 by kernel (sweep/numbers.h), as a
// skewed wavefront, lazy division, an array cut down as decimals become final; see
// sweep/layout.h); they differ in the lane operations of the sweep.
struct spigot_kernel {
  const char* name;  // "scalar", "sse2", "avx2", "avx512" or "neon"
  decimals_source decimals_of;
  // True where this processor and its operating system can run the kernel.
  bool (*runs_here)();
  // The sweep that decimals_of runs (sweep/layout.h), so that the tests can tie each entry to its
  // own instruction set's; nullptr for a computation without one (the tests' references).
  const sweep_variant* sweep = nullptr;
};

// Every kernel built for this processor family, slowest first: "scalar" everywhere, then
// "sse2", "avx2" and "avx512" on x86-64, or "neon" on ARM64.
std::span<const spigot_kernel> built_spigot_kernels();

// The kernel of that name among built_spigot_kernels(), or nullptr.
const spigot_kernel* find_spigot_kernel(const char* name);

// The runs_here of a kernel that every processor of its family runs: the scalar kernel,
// sse2 on x86-64, neon on ARM64, and the textbook spigot.
bool runs_on_every_processor();

// The fastest kernel that runs here: the one pi_decimals uses.
const spigot_kernel& chosen_spigot_kernel();

// The name of chosen_spigot_kernel().
const char* chosen_kernel_name();
