#pragma once

#include <bit>
#include <cstdint>

#include "sweep/numbers.h"

// Division by the spigot's divisors d = 2i + 1 (i >= 1) with one 32 x 32 -> 64-bit multiply
// and two shifts instead of a hardware division. The quotient is allowed to come out one low
// ("lazy"): the spigot keeps a remainder in [0, 2d) instead of [0, d), which changes nothing
// in the value the remainder array stands for. The bounds that this needs are next to the code
// that relies on them: the step's values in sweep/integer_step.h, the entries' in sweep/entry.h and
// the error of cutting lazy remainders off the array in driver/array_plan.h. The scalar and AVX2
// kernels use exactly these constants, so both compute the same remainders; the SSE2 kernel
// takes other ones where two rows share a shift (instruction_sets/sse2_lanes.h), and the
// floating-point kernels divide otherwise (sweep/floating_step.h).
//
// With s = floor(log2 d) - 1 (so that u = d / 2^s lies in [2, 4)) and m = floor(2^(33+s) / d):
//
//   q' = ((x >> s) * m) >> 33   satisfies   floor(x / d) - 1 <= q' <= floor(x / d)
//
// for every x whose y = x >> s stays below 2^32, provided
//
//   (2^s - 1) * 2^33 + y_max * e <= d * 2^33,   where e = 2^(33+s) - m * d   (0 < e < d).
//
// Why: q' <= x / d because y <= x / 2^s and m <= 2^(33+s) / d. And
//   x / d - y * m / 2^33 = (x mod 2^s) / d + y * e / (d * 2^33)
//                        <= ((2^s - 1) * 2^33 + y * e) / (d * 2^33),
// which the condition keeps at or below 1, so q' >= floor(x / d - 1) = floor(x / d) - 1.
// m < 2^32 because u > 2 (d is odd, so it is never a power of two), and y, m < 2^32 make
// y * m a single unsigned 32 x 32 -> 64-bit product, which is what the AVX2 kernel has.
// tests/unit/reciprocal_test.cpp checks the condition at every index that the largest count uses,
// with the largest x each index can see.

// s for the divisor d >= 3.
constexpr std::uint64_t lazy_shift(std::uint64_t d) {
  return static_cast<std::uint64_t>(std::bit_width(d)) - 2;
}

// m for the divisor d >= 3; below 2^32.
constexpr std::uint64_t lazy_reciprocal(std::uint64_t d) {
  return (std::uint64_t{1} << (reciprocal_bits + lazy_shift(d))) / d;
}

// lazy_reciprocal for filling tables: the same number from one floating-point division, cheaper
// than the 64-bit integer one, whose fills once took a large share of the AVX2 kernel's time
// (docs/measurements.md); the scalar kernel's table is filled with this one.
// Exact for odd 3 <= d < 2^21: N = 2^(33+s) and d are exact doubles, and the correctly rounded
// quotient differs from N/d < 2^32 by at most 2^-53 * 2^32 = 2^-21, while N/d keeps at least
// 1/d > 2^-21 away from every integer (d is odd and N a power of two, so N mod d >= 1); so the
// rounded quotient has the integer part of N/d. tests/unit/reciprocal_test.cpp compares the two at
// every odd divisor below 2^21.
inline std::uint32_t lazy_reciprocal_for_table(std::uint64_t d) {
  const double n = static_cast<double>(std::uint64_t{1} << (reciprocal_bits + lazy_shift(d)));
  return static_cast<std::uint32_t>(n / static_cast<double>(d));
}

// q' for x with (x >> s) < 2^32: floor(x / d) or one less.
constexpr std::uint64_t lazy_quotient(std::uint64_t x, std::uint64_t shift, std::uint64_t m) {
  return ((x >> shift) * m) >> reciprocal_bits;
}
