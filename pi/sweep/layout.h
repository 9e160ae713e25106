#pragma once

#include <cstdint>

#include "sweep/entry.h"
#include "sweep/numbers.h"

// The part of a batch of spigot passes that the kernels compute differently: the sweep.
//
// A batch runs a kernel's `lanes` consecutive passes together as a skewed wavefront. Lane g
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
// top_row down to row 1 - lanes, so lane g is in row r + g while lane 0 is in row r, and
// every lane ends its pass at index 0.
//
// Below each residue class's position 0 lie `lanes` positions of padding, all zero, for the
// lanes that have ended their pass: they carry 0 into the padding, and with x = 0 a step of
// any kernel leaves zeros. Index 0 has radix 1 rather than a divisor: there x = base * a[0] + q
// (q the quotient out of index 1) stays below base^2 + q, and the doubled X = 2x of a step
// reaches 2 * base^2 (2 * 10^16, or 2 * 10^18 for nine decimals a pass), beyond what a
// floating-point step holds exactly. So a[0] does not live in the array, and index 0 is not the
// sweep's: when lane g arrives there the sweep takes the lane's carry out (leaving 0 in its
// place) and hands it over in the job. The entry at index 0 stays 0, and the step there sees
// x = 0, as in the padding. A lane's carry into index 0 comes from
// the indices above it alone, never from a[0], so the driver (driver/wavefront_computation.h) can
// run index 0 of the lanes' passes after the sweep, one after another in lane order, as they would
// have run in it: a[0] passes from each lane to the next there, and each pass's group leaves.
//
// A lane's divisor 2i + 1 follows from its index, and so does the integer kernels' shift,
// doubled_shift(i) = bit_width(i) of sweep/integer_step.h. In a row r >= 1 every index has the bit
// width of 4r (the two low bits of 4r are clear, and adding 0 .. 3 fills only them), so the
// shift is one number per row: row_shifts[r] = doubled_shift(4r), a byte per row (shifts stay
// below 32). Row 0 is the exception: indices 1, 2 and 3 have the shifts 1, 2 and 2.
// row_shifts holds a byte for each row the lanes reach, rows 0 .. top_row + lanes, and
// row_shifts_bytes_past_rows more. A sweep's reads end at its first fill, the highest
// (sweep/wavefront_sweep.h): it starts at most at row top_row + lanes - 1 and reads
// L::row_shifts_bytes_per_fill bytes, at most 4 (the AVX2 kernel's fill of four rows). So every
// read ends by byte top_row + lanes + 3, inside the array when row_shifts_bytes_past_rows >= 2;
// 4 leaves 2 to spare. tests/unit/kernel_arithmetic_test.cpp runs each sweep with row_shifts ending
// at an unreadable page and measures where its reads really end.
//
// This header holds data and declarations only (no inline code) because the sources of the
// instruction sets include it and are compiled for them: an inline function instantiated
// there could be linked into the portable code.

inline constexpr int wavefront_skew = 4;              // also the indices of a row
inline constexpr int row_shifts_bytes_past_rows = 4;  // beyond the rows, for the fills' reads

// The most lanes any kernel runs (sweep_job has room for their carries).
inline constexpr int most_wavefront_lanes = 128;

struct sweep_job {
  spigot_entry* entries;  // index 0, with the padding before each residue class
  std::uint64_t stride;
  std::uint64_t top_row;           // lane 0 starts at index 4 * top_row + 3
  const std::uint8_t* row_shifts;  // doubled_shift(4r) for every row r >= 1 the lanes reach
  // Out, per lane: the doubled carry term C that its pass brought down to index 0 (see above).
  // C = 2 q (the C' = 2 q i of index i = 1), where q, the quotient out of index 1, is below
  // 5 * 10^8 as every quotient a step carries at base 10^8 (sweep/integer_step.h): so C < 10^9.
  // At base 10^9 (the floating-point kernels, avx512 and neon) q < 3 * 10^9
  // (sweep/floating_step.h), so C < 6 * 10^9. tests/unit/carry_into_index_zero_test.cpp
  // measures the largest C of every kernel at the largest count against the bound of its base
  // (docs/measurements.md).
  std::uint64_t doubled_carries_into_zero[most_wavefront_lanes];
};

using sweep_function = void (*)(sweep_job&);

// One instruction set's sweep: the function, how many passes it runs at once, and how its entries
// are encoded (one of the entry encoders of sweep/entry.h). A spigot_kernel (dispatch/kernels.h) is
// the whole computation around one of these. Each instruction set's file builds its own with
// sweep_variant_of (sweep/wavefront_sweep.h), from its lane operations.
struct sweep_variant {
  sweep_function run;
  int lanes;  // at most most_wavefront_lanes
  entry_encoder entry_of;
  // A byte of row_shifts that no read of its sweep reaches when lane 0 starts in row top_row:
  // the end of its first fill's L::row_shifts_bytes_per_fill bytes (see above). nullptr where
  // the sweep reads none: the integer kernels read the shifts, 83 KB at count 100000 that the
  // floating-point kernels go without. The driver allocates row_shifts only where it is not
  // nullptr (row_shifts_size of driver/wavefront_driver.h), and the tests hold both the array's
  // size and the sweep's real reads to this end.
  std::uint64_t (*row_shifts_end_of_reads)(std::uint64_t top_row);
  // The decimals each pass releases (sweep/numbers.h): the base of every step of the sweep, of
  // index 0 in the driver, of the release and of the plan of the array's length. The lane
  // operations' own groups, which their step uses: stated there alone.
  decimal_groups groups;
};

// The sweeps, one per kernel. Each runs lane 0 from row top_row down to row 1 - lanes: every
// lane's pass, down to index 0. All of them release the same decimals, and each sweep of an
// integer kernel takes out the scalar kernel's groups and leaves an array that stands for the
// same number. The remainders themselves may differ where one kernel's lazy quotient comes out
// one low and another's does not:
// - scalar and avx2 divide with the same shift and reciprocal at every index, row 0's own
//   included, and leave the very same remainders after every sweep;
// - sse2's upper lane divides with its lower lane's shift where its row is a power of two, so
//   from the highest such row down its remainders may differ (where they do after the first
//   sweep at a few counts: docs/measurements.md);
// - avx512 and neon divide as each other, otherwise than the integer kernels, and take nine
//   decimals a pass (their groups), so their arrays and groups are of another base.
// tests/unit/kernel_arithmetic_test.cpp checks the first two points sweep by sweep.
// The sweep of an instruction set that this processor family lacks is empty (all zeros, run
// nullptr; what else its file compiles to there, pi/CMakeLists.txt says), and
// dispatch/kernels.cpp leaves its kernel out.
extern const sweep_variant scalar_sweep;
extern const sweep_variant sse2_sweep;
extern const sweep_variant avx2_sweep;
extern const sweep_variant avx512_sweep;
extern const sweep_variant neon_sweep;
