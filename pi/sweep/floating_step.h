#pragma once

#include <cfloat>
#include <limits>

// The floating-point kernels' step (avx512, neon): the doubled step of sweep/integer_step.h in
// double precision, with a correctly rounded reciprocal in place of the integer one. At index
// i >= 1, with d = 2i + 1, the kernel's base B (10^9 for avx512 and neon: sweep/numbers.h),
// the doubled remainder A = 2 a[i] and the doubled carry term C:
//
//   X  = B A + C
//   q  = floor(fl(X * R)),   R = fl(1 / 2d)
//   A' = X - q * 2d
//   C' = q * 2i              the doubled carry term 2 q ((i - 1) + 1) of index i - 1
//
// Why every value is an exact integer below 2^53, at every index a sweep reaches for the
// largest count (i < 2^19, so d < 2^20; tests/unit/floating_step_test.cpp walks them all, at both
// bases):
// - a[i] <= d, shown below for every step; at the start a[i] = 2 <= d.
// - The quotient q <= x / d = (B a + q_in (i + 1)) / d <= B + (2/3) q_in, since
//   (i + 1) / (2i + 1) <= 2/3 for i >= 1. The first lane's carry starts at 0, so q and every
//   q_in stay below 3B <= 3 * 10^9 < 2^32.
// - So B A <= 10^9 * 2^21 < 2^51, C = q_in * 2(i + 1) < 2^32 * 2^20 = 2^52, X < 2^53, and
//   q * 2d <= X. An integer below 2^53 is a double, and a sum, difference or product of such
//   integers whose exact result is an integer below 2^53 is rounded to that result. So X, A'
//   and C' come out exact in any order of operations, fused (FMA) or not, which is why the
//   compiler's contraction of a * b + c changes nothing here.
// - The quotient: y = X / 2d = x / d < 3 * 10^9 < 2^31.49, and fl(X * R) = y (1 + e1)(1 + e2)
//   with |e1|, |e2| <= 2^-53 (both correctly rounded), so it lies within y * 2^-52 (1 + 2^-54)
//   < 2^-20.5 of y. Write y = k + f with k = floor(y). Where d does not divide x, f lies in
//   [1/d, 1 - 1/d], more than 2^-20 from k and k + 1 (d < 2^20), so floor gives q = k, the true
//   quotient. Where d divides x, fl(X * R) may fall just below k: q = k or k - 1 (never below
//   0: X = 0 gives 0).
// - So the remainder x - q d is in [0, d], A' <= 2d as claimed, and q <= x / d as used above:
//   the lazy division of sweep/reciprocal.h, one low at most, only ever where d divides x.
// Index 0 never reaches this step with anything but x = 0, which gives q = 0 (sweep/layout.h),
// and neither does the padding, where the reciprocals are zeros (and 2d and 2i too for NEON).
//
// This needs IEEE binary64 arithmetic that rounds each operation to nearest, as every x86-64
// and ARM64 processor does with its SSE, AVX or NEON registers and the default rounding mode,
// which nothing here changes; not the x87's extended precision, which FLT_EVAL_METHOD 0 rules
// out. The floor is an instruction of its own with its rounding given explicitly.
//
// This header holds the proof and the checks of what it assumes, no code: the sources of the
// floating-point kernels include it and are compiled for their instruction sets (sweep/layout.h).
// Each kernel's own step is held to these bounds through its test hook
// (testing/instruction_set_hooks.h): by tests/unit/floating_step_test.cpp for avx512, by
// tools/check_neon_step under qemu for neon.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<double>::digits == 53,
              "the floating-point step needs IEEE binary64 doubles");
static_assert(FLT_EVAL_METHOD == 0,
              "the floating-point step needs each operation rounded to double, not wider");
