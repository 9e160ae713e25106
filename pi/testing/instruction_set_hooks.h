#pragma once

#include <cstdint>

// What the instruction sets' fills compute, for the tests and tools that hold each to its bounds.
// The program calls none of these, and does not link them: each is defined in its instruction
// set's hooks file (instruction_sets/X_hooks.cpp), in the library qelvaris_pi_testing, from the
// very code of that kernel's lane operations (instruction_sets/X_lanes.h), compiled as the
// kernel's file is (pi/CMakeLists.txt).

// SSE2 (instruction_sets/sse2_hooks.cpp). sse2_reciprocal_for_shift of instruction_sets/sse2.h
// for two divisors, computed as the SSE2 kernel fills its tables: one floating-point division of
// two lanes. Only where the kernel is built (x86-64); elsewhere it leaves zeros.
void sse2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[2],
                           const std::uint64_t (&divisors)[2], std::uint64_t (&reciprocals)[2]);

// AVX2 (instruction_sets/avx2_hooks.cpp). lazy_reciprocal of sweep/reciprocal.h for four
// divisors d = 2i + 1, given their doubled shifts doubled_shift(i), computed as the AVX2 kernel
// fills its tables: for the test that compares the two at every divisor. Compiled for AVX2, so
// call it only where cpu_has_avx2(); where the kernel is not built (other than x86-64) it leaves
// zeros.
void avx2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[4],
                           const std::uint64_t (&divisors)[4], std::uint64_t (&reciprocals)[4]);

// NEON (instruction_sets/neon_hooks.cpp). The kernel's reciprocals fl(1 / D) of two doubled
// divisors D = 2(2i + 1) below 2^22, computed as its sweep computes them: for
// tools/check_neon_reciprocals, which compares them with 1.0 / D at every such D. Built on ARM64
// only.
void neon_reciprocals(const double (&doubled_divisors)[2], double (&reciprocals)[2]);

// The floating-point kernels' step (sweep/floating_step.h) as their sweeps run it: the kernel's
// own base, reciprocals and constants, from the tables its sweep fills, on one vector of lanes.
// Lane k is at position + k of column `column`: index 4 (position + k) + column, or the padding
// where position + k < 0 (sweep/layout.h). Each lane's doubled remainder A and doubled carry term
// C go in, and A' and C' come out in their place. For tests/unit/floating_step_test.cpp and
// tools/check_neon_step, which hold them to the step's bounds.
// AVX-512 (instruction_sets/avx512_hooks.cpp): call it only where cpu_has_avx512(); where the
// kernel is not built (other than x86-64) it changes nothing.
void avx512_floating_step(std::int64_t position, std::uint64_t column,
                          double (&doubled_remainders)[8], double (&doubled_carries)[8]);
// NEON (instruction_sets/neon_hooks.cpp): built on ARM64 only.
void neon_floating_step(std::int64_t position, std::uint64_t column,
                        double (&doubled_remainders)[2], double (&doubled_carries)[2]);
