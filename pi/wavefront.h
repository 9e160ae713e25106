#pragma once

#include <cstdint>

#include "spigot_entry.h"

// The part of a batch of spigot passes that the kernels compute differently: the sweep.
//
// A batch runs `wavefront_lanes` consecutive passes together as a skewed wavefront. Lane g
// (pass p0 + g) works at index top - t + g * wavefront_skew at time step t: it needs the
// entry that lane g - 1 wrote at that index wavefront_skew time steps earlier, and its own
// carry from the index above. So all lanes of one time step are independent of each other,
// and a lane reads nothing that was written less than wavefront_skew steps before.
//
// The array is laid out by residue class: index i lives at position
//   (i mod wavefront_skew) * stride + i / wavefront_skew,
// which puts the entries of all lanes of one time step next to each other, lane g at
// position base + g. The indices 4r .. 4r + 3 form row r (wavefront_skew is 4): column
// i mod 4 at position r of each residue class. A sweep goes down row by row, lane 0 from row
// top_row down to row 1 - wavefront_lanes, so lane g is in row r + g while lane 0 is in row
// r, and every lane ends its pass at index 0.
//
// Below each residue class's position 0 lie wavefront_lanes positions of padding, all zero,
// for the lanes that have ended their pass: they carry 0 into the padding, and with x = 0
// a step leaves zeros. Index 0 has radix 1 rather than a divisor: there a sweep computes x
// and calls end_pass_at_index_zero, which takes the pass's group out and leaves a[0] before
// the next lane arrives at index 0, wavefront_skew time steps later.
//
// A lane's divisor 2i + 1 follows from its index, and so does its shift, doubled_shift(i) =
// bit_width(i) of spigot_step.h. In a row r >= 1 every index has the bit width of 4r (the
// two low bits of 4r are clear, and adding 0 .. 3 fills only them), so the shift is one
// number per row: row_shifts[r] = doubled_shift(4r), a byte per row (shifts stay below 32).
// Row 0 is the exception: indices 1, 2 and 3 have the shifts 1, 2 and 2.
// row_shifts has 4 bytes more than the rows the lanes reach, so that it can be read four
// rows at a time from any of them.
//
// This header holds data only (no inline code) because the AVX2 source includes it and is
// compiled for AVX2: an inline function instantiated there could be linked into the portable
// code.

inline constexpr int wavefront_vectors = 6;  // AVX2 registers of 4 lanes each
inline constexpr int wavefront_lanes = 4 * wavefront_vectors;
inline constexpr int wavefront_skew = 4;                 // also the indices of a row
inline constexpr std::uint64_t spigot_base = 100000000;  // decimals per pass: 8
inline constexpr int spigot_reciprocal_bits = 33;        // reciprocal_bits of pi/reciprocal.h

struct sweep_job {
  spigot_entry* entries;  // index 0, with the padding before each residue class
  std::uint64_t stride;
  std::uint64_t top_row;           // lane 0 starts at index 4 * top_row + 3
  const std::uint8_t* row_shifts;  // doubled_shift(4r) for every row r >= 1 the lanes reach
  // Out, per lane: the group its pass took out of the array (end_pass_at_index_zero).
  std::uint64_t groups[wavefront_lanes];
};

// Index 0 of lane g's pass, for both sweeps: takes the doubled x of index 0 (2 * 10^8 * a[0]
// plus the doubled carry term), leaves 2 * (x mod 10^8) in doubled_a0 and returns the group
// x div 10^8. Not inline: the AVX2 sweep calls it.
std::uint64_t end_pass_at_index_zero(std::uint32_t& doubled_a0, std::uint64_t doubled_x);

// Runs lane 0 from row top_row down to row 1 - wavefront_lanes: every lane's pass, down to
// its group. Both kernels compute exactly the same numbers.
void scalar_sweep(sweep_job& job);
void avx2_sweep(sweep_job& job);  // only on x86 and only where cpu_has_avx2()
using sweep_function = void (*)(sweep_job&);

// A sweep, and whether it reads the reciprocals from the entries (see spigot_entry.h): the
// array is filled with them only for a sweep that does.
struct sweep_kernel {
  sweep_function sweep;
  bool reads_entry_reciprocals;
};

// lazy_reciprocal of pi/reciprocal.h for four divisors d = 2i + 1, given their doubled shifts
// doubled_shift(i), computed as the AVX2 sweep computes them: for the test that compares the
// two at every divisor. Only where cpu_has_avx2().
void avx2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[4],
                           const std::uint64_t (&divisors)[4], std::uint64_t (&reciprocals)[4]);

extern const sweep_kernel scalar_kernel;
// On a processor that is not x86 this is the scalar kernel.
extern const sweep_kernel avx2_kernel;
