#pragma once

#include <cstdint>

// The part of a batch of spigot passes that the kernels compute differently: the sweep.
//
// A batch runs `wavefront_lanes` consecutive passes together as a skewed wavefront. Lane g
// (pass p0 + g) works at index top - t + g * wavefront_skew at time step t: it needs the
// entry that lane g - 1 wrote at that index wavefront_skew time steps earlier, and its own
// carry from the index above. So all lanes of one time step are independent of each other,
// and a lane reads nothing that was written less than wavefront_skew steps before.
//
// The arrays are laid out by residue class: index i lives at position
//   (i mod wavefront_skew) * stride + i / wavefront_skew,
// which puts the entries of all lanes of one time step next to each other, lane g at
// position base + g. The tables hold, per position, the divisor d = 2i + 1, the shift
// lazy_shift(d) + 1 and the reciprocal lazy_reciprocal(d) of pi/reciprocal.h (the AVX2 sweep
// keeps its divisors in registers instead of reading the table).
//
// This header holds data only (no inline code) because the AVX2 source includes it and is
// compiled for AVX2: an inline function instantiated there could be linked into the portable
// code.

inline constexpr int wavefront_vectors = 6;  // AVX2 registers of 4 lanes each
inline constexpr int wavefront_lanes = 4 * wavefront_vectors;
inline constexpr int wavefront_skew = 4;
inline constexpr std::uint64_t spigot_base = 100000000;  // decimals per pass: 8
inline constexpr int spigot_reciprocal_bits = 33;        // reciprocal_bits of pi/reciprocal.h

struct sweep_job {
  std::uint64_t* doubled_remainders;  // 2 * a[i], below 4d
  const std::uint64_t* reciprocals;   // lazy_reciprocal(d)
  const std::uint64_t* shifts;        // lazy_shift(d) + 1
  const std::uint64_t* divisors;      // d = 2i + 1
  std::uint64_t stride;
  std::uint64_t top;       // highest index that may be non-zero; >= 1
  std::uint64_t* carries;  // out: per lane, twice the carry term into its next index
};

// Runs time steps 0 .. top - 1, the ones in which lane 0 is at index 1 or above; afterwards
// lane g has finished every index above g * wavefront_skew and carries[g] holds the doubled
// carry term (2 * q * (index + 1)) for index g * wavefront_skew. Both kernels compute exactly
// the same numbers.
void scalar_sweep(const sweep_job& job);
void avx2_sweep(const sweep_job& job);  // only on x86 and only where cpu_has_avx2()
using sweep_function = void (*)(const sweep_job&);
