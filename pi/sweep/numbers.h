#pragma once

#include <cstdint>

// The numbers that every part of the spigot shares, each under one name. This header holds
// data only: the sources of the instruction sets include it (see sweep/layout.h).

// A pass takes one group of decimals out of the array: it multiplies the array's value by the
// group's base, 10^width, and takes out the integer part (driver/group_release.h). The base belongs
// to the kernel: its lane operations state it once, as their `groups`, which their step uses and
// their sweep_variant takes (sweep_variant_of in sweep/wavefront_sweep.h):
// - eight decimals, 10^8, for the integer kernels, whose 32 x 32-bit multiplies need
//   (10^8 A + C) >> s below 2^32 (sweep/reciprocal.h; at 10^9 it would reach 2^33.90, at
//   i = 262143 of the largest count);
// - nine decimals, 10^9, for the floating-point kernels (AVX-512, NEON), whose double-precision
//   step holds the larger values exactly (sweep/floating_step.h): 8/9 of the passes.
struct decimal_groups {
  std::uint64_t base;  // 10^width
  int width;
};

inline constexpr decimal_groups eight_decimal_groups{100000000, 8};
inline constexpr decimal_groups nine_decimal_groups{1000000000, 9};

// The final shift of the lazy division by a multiply and shifts (sweep/reciprocal.h): a reciprocal
// m is floor(2^(reciprocal_bits + s) / d).
inline constexpr int reciprocal_bits = 33;
