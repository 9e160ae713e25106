#pragma once

#include <cstdint>

// lazy_reciprocal of pi/reciprocal.h for four divisors d = 2i + 1, given their doubled shifts
// doubled_shift(i), computed as the AVX2 kernel (pi/spigot_avx2.cpp) fills its tables: for the
// test that compares the two at every divisor. Compiled for AVX2, so call it only where
// cpu_has_avx2(); where the kernel is not built (other than x86-64) it leaves zeros.
void avx2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[4],
                           const std::uint64_t (&divisors)[4], std::uint64_t (&reciprocals)[4]);
