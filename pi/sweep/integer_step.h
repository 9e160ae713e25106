#pragma once

#include <bit>
#include <cstdint>

#include "sweep/reciprocal.h"

// One step of a spigot pass at index i >= 1, in the doubled form all kernels use.
//
// The textbook step is x = q_in * (i + 1) + 10^8 * a[i]; a[i] = x mod d; q_out = x div d, with
// d = 2i + 1. Here a[i] is kept as A = 2 a[i] and the carry term q_in * (i + 1) as
// C = 2 q_in (i + 1), because then the carry term for the next index comes without a shift:
// with t = q_out * d, 2 q_out * i = q_out * (d - 1) = t - q_out. The quotient is the lazy
// one of sweep/reciprocal.h, and the remainder x - q_out * d lands in [0, 2d).
//
// Bounds (n = 100000, indices up to about 3.4 * 10^5, d < 2^20): A < 4d < 2^22;
// every quotient q carried from one index to the next stays below 5 * 10^8 (checked with the
// reciprocal condition in tests/unit/reciprocal_test.cpp, which walks every index), so
// C = 2 q (i + 1) < 10^9 * 2^19 < 2^49 and X = 10^8 * A + C < 2^49 + 2^49; so every value
// fits 64 bits, and A, y, m, q and d each fit 32 bits, as the AVX2 kernel's 32 x 32 -> 64-bit
// multiplies need. Into index 0, where i + 1 is 1, C = 2 q < 10^9 (sweep/layout.h, sweep_job).

// The shift that the step applies to X = 2x at index i >= 1: x >> s = X >> (s + 1) with
// s = lazy_shift(2i + 1) = bit_width(2i + 1) - 2, and bit_width(2i + 1) = bit_width(i) + 1
// (doubling adds a bit, the added 1 fills the bit that doubling left clear). So the shift is
// bit_width(i): it changes only where i reaches a power of two, which lets a sweep hold it
// fixed for long runs of steps instead of reading it from memory.
constexpr std::uint64_t doubled_shift(std::uint64_t index) {
  return static_cast<std::uint64_t>(std::bit_width(index));
}

// Updates the doubled remainder and returns the next index's C. doubled_x_shift is
// doubled_shift(i), the s + 1 by which X = 2x is shifted to give x >> s. The reciprocal is
// lazy_reciprocal(divisor), wherever the caller keeps it; the base is the kernel's groups' base,
// 10^8, for which the bounds above hold.
inline std::uint64_t doubled_spigot_step(std::uint64_t base, std::uint32_t& doubled_remainder,
                                         std::uint64_t doubled_x_shift, std::uint64_t reciprocal,
                                         std::uint64_t divisor, std::uint64_t doubled_carry) {
  const std::uint64_t doubled_x = base * doubled_remainder + doubled_carry;
  const std::uint64_t q = lazy_quotient(doubled_x, doubled_x_shift, reciprocal);
  const std::uint64_t t = q * divisor;
  doubled_remainder = static_cast<std::uint32_t>(doubled_x - 2 * t);  // below 4d < 2^22
  return t - q;
}
