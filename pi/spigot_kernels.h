#pragma once

#include <cstdint>
#include <string>

// The kernels behind pi_decimals, for the tests and the benchmark to call one by one. Both
// return pi's first `count` decimals for every count from 100 to 100000, computed with the
// same numbers (base 10^8 passes, 24 passes at a time as a skewed wavefront, lazy
// reciprocal division, an array cut down as decimals become final; see wavefront.h).

// Portable C++: any compiler, any processor.
std::string scalar_pi_decimals(std::uint64_t count);

// Four 64-bit lanes per AVX2 register. Call it only where cpu_has_avx2(); on a processor
// that is not x86 it is the scalar kernel.
std::string avx2_pi_decimals(std::uint64_t count);

// The name of the kernel that pi_decimals uses on this processor: "scalar" or "avx2".
const char* chosen_kernel_name();
