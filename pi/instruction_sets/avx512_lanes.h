// The AVX-512 kernel's lane operations: eight doubles per register, in the floating-point step
// of sweep/floating_step.h. Included by the two files compiled for AVX-512 (AVX-512F is all they
// use; pi/CMakeLists.txt): instruction_sets/avx512.cpp, the kernel's sweep, and
// instruction_sets/avx512_hooks.cpp, the tests' view of its step. Everything here is in an
// unnamed namespace, so each of them has its own copy, compiled for AVX-512, that nothing else
// can link to (tests/unit/instruction_set_symbols.cmake checks that). Include it on x86-64 only
// (QELVARIS_X86_64 of dispatch/processor_family.h).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "sweep/floating_step.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

namespace {

// The step's latency is about four dependent floating-point operations, some 16 cycles, so it
// takes 12 independent vectors to keep the units busy: a wavefront of 96 passes.
constexpr int vectors = 12;
constexpr int lanes_per_vector = 8;

// What a vector needs besides its entries, read without crossing a cache line: a 64-byte load
// that is not 64-byte aligned touches two lines, which slowed the kernel markedly when all its
// constants came that way (docs/measurements.md, the figures behind the code's choices). While
// lane 0 is in row r, the lanes of vector v are at positions r + 8v .. r + 8v + 7, a window that
// slides by one position a row.
// - The reciprocals are kept by window: for every position p in use, the eight reciprocals of
//   positions p .. p + 7 of each column, one aligned vector, in a ring of ring_positions windows
//   (see slots_given for the windows it holds twice).
// - 2i follows from the position (position p of column c is index 4p + c), so it is computed:
//   2i = 8p + 2c, an exact integer below 2^21 (avx512_lanes::row), and so is 2d = 2(2i) + 2 in
//   the fill.
constexpr std::int64_t ring_positions = 128;

// The fills go down by a block of lanes_per_vector positions at a time (sweep/wavefront_sweep.h),
// and the windows of a block need the block above it too. Each block's reciprocals are computed
// once: a fill takes the block above from the ring, where the fill before it stored that block as
// its lowest window (the window of position p + 8 is the block of p + 8 .. p + 15, lane for lane).
// That window is still there: the ring next writes its slot in the fill of position
// p + 8 - ring_positions, long after the fill of p that reads it (its second copy, if any, lies
// above ring_positions, where only second copies are written). So the windows hold, bit for bit,
// the reciprocals that computing both blocks in every fill gave. Only the first fill of a sweep,
// whose previous_fill is no_fill, computes the block above it as well.
constexpr std::int64_t no_fill = std::numeric_limits<std::int64_t>::min();

// The ring slots a vector's first lane is given (sweep/wavefront_sweep.h): the row's slot, below
// ring_positions, plus 8v for vector v < vectors, not reduced modulo ring_positions, so below
// slots_given. The ring holds the windows of its first slots_given - ring_positions slots twice,
// at their slot and ring_positions above it (store_window), and a vector reads its window at the
// slot it is given: slot s + ring_positions is slot s where the slot given passes the ring's end.
// Each vector's window then lies at the row's address plus a constant, which spares every row a
// reduction of each vector's slot and the registers that held them.
constexpr std::int64_t slots_given = ring_positions + lanes_per_vector * (vectors - 1);

struct position_tables {
  alignas(64) double reciprocals[wavefront_skew][slots_given][lanes_per_vector];
  std::int64_t previous_fill = no_fill;  // the position p of the last fill_windows
};

// fl(1 / 2d) of positions p .. p + 7 in column c, correctly rounded, as sweep/floating_step.h
// needs; zeros in the padding (p < 0), where x = 0. Index 0 (d = 1) gets 1/2: with x = 0 there, any
// finite constant gives zeros.
__m512d reciprocals8(std::int64_t p, std::uint64_t c) {
  if (p < 0) {
    return _mm512_setzero_pd();
  }
  const __m512d doubled_index =
      _mm512_add_pd(_mm512_set1_pd(static_cast<double>(8 * p + 2 * static_cast<std::int64_t>(c))),
                    _mm512_set_pd(56, 48, 40, 32, 24, 16, 8, 0));
  const __m512d doubled_divisor =
      _mm512_add_pd(_mm512_add_pd(doubled_index, doubled_index), _mm512_set1_pd(2.0));
  return _mm512_div_pd(_mm512_set1_pd(1.0), doubled_divisor);
}

// Lanes a .. 7 of `block` followed by lanes 0 .. a - 1 of `above`. The masked form with every
// lane set is the plain instruction; GCC 12 warns about the undefined source of the unmasked one.
template <int a>
__m512i window(__m512i above, __m512i block, std::integral_constant<int, a>) {
  return _mm512_mask_alignr_epi64(block, 0xFF, above, block, a);
}

// Window `w` at its slot (below ring_positions) and, where the sweep may look for it above the
// ring's end, ring_positions above it (see slots_given).
void store_window(double (&windows)[slots_given][lanes_per_vector], std::uint64_t slot, __m512i w) {
  _mm512_store_si512(windows[slot], w);
  if (slot + ring_positions < slots_given) {
    _mm512_store_si512(windows[slot + ring_positions], w);
  }
}

// The windows starting at positions p .. p + 7 (p a multiple of 8): window p + a holds lanes
// a .. 7 of the block of positions p .. p + 7 and lanes 0 .. a - 1 of the block above it.
void fill_windows(position_tables& tables, std::int64_t p) {
  const std::uint64_t slot = ring_slot<ring_positions>(p);
  const std::int64_t position_above = p + lanes_per_vector;
  const bool above_is_in_ring = tables.previous_fill == position_above;  // see no_fill
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    double(&windows)[slots_given][lanes_per_vector] = tables.reciprocals[c];
    const __m512i block = _mm512_castpd_si512(reciprocals8(p, c));
    const __m512i above = _mm512_castpd_si512(
        above_is_in_ring ? _mm512_load_pd(windows[ring_slot<ring_positions>(position_above)])
                         : reciprocals8(position_above, c));
    store_window(windows, slot, block);
    store_window(windows, slot + 1, window(above, block, std::integral_constant<int, 1>{}));
    store_window(windows, slot + 2, window(above, block, std::integral_constant<int, 2>{}));
    store_window(windows, slot + 3, window(above, block, std::integral_constant<int, 3>{}));
    store_window(windows, slot + 4, window(above, block, std::integral_constant<int, 4>{}));
    store_window(windows, slot + 5, window(above, block, std::integral_constant<int, 5>{}));
    store_window(windows, slot + 6, window(above, block, std::integral_constant<int, 6>{}));
    store_window(windows, slot + 7, window(above, block, std::integral_constant<int, 7>{}));
  }
  tables.previous_fill = p;
}

// 8s for every slot s given, as doubles: exact integers below 2^11 (avx512_lanes::row).
struct eight_times_slot {
  double of[slots_given];
};

constexpr eight_times_slot eight_times_slots() {
  eight_times_slot table{};
  for (std::int64_t s = 0; s < slots_given; ++s) {
    table.of[s] = static_cast<double>(8 * s);
  }
  return table;
}

constexpr eight_times_slot eight_times = eight_times_slots();

// Rounds eight doubles down to integers. The masked form with every lane set is the plain
// instruction; GCC 12 warns about the undefined source of the unmasked one.
__m512d floor8(__m512d v) {
  return _mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// The lane operations of sweep/wavefront_sweep.h. An entry is the doubled remainder as a double
// (floating_remainder_entry), so eight lanes' entries are one load.
struct avx512_lanes {
  using vector = __m512d;  // the doubled carry terms
  using tables = position_tables;
  using row_constants = __m512d;  // 2i of the vector's lanes in column 0: 8p
  // Nine decimals a pass (sweep/numbers.h): sweep/floating_step.h's bounds hold at 10^9, and a
  // sweep brings 9/8 of the decimals for the same lane-steps.
  static constexpr decimal_groups groups = nine_decimal_groups;
  static constexpr int lanes_per_vector = ::lanes_per_vector;
  static constexpr int vectors = ::vectors;
  static constexpr int fill_width = lanes_per_vector;
  static constexpr std::int64_t ring_positions = ::ring_positions;

  static vector zero_carries() { return _mm512_setzero_pd(); }

  static void fill(tables& t, const std::uint8_t*, std::int64_t p) { fill_windows(t, p); }

  // 8 position + 8k in lane k, with one conversion a row rather than one a vector: the sweep
  // gives vector v the position and the slot of vector 0 plus 8v each, so position - slot is
  // the same for every vector of a row, and the compiler converts it once; the rest, 8 slot, is
  // vector 0's plus 64v, an add of a table's entry each. Exact: every term and sum is an integer
  // of magnitude below 2^21 (positions lie in -lanes .. 2^17, the largest count's indices
  // below 2^19; slots below slots_given), which a double holds.
  static row_constants row(const tables&, std::int64_t position, std::uint64_t slot) {
    const auto row_part = static_cast<std::int64_t>(static_cast<std::uint64_t>(position) - slot);
    const __m512d shared = _mm512_add_pd(_mm512_set1_pd(static_cast<double>(8 * row_part)),
                                         _mm512_set_pd(56, 48, 40, 32, 24, 16, 8, 0));
    return _mm512_add_pd(shared, _mm512_set1_pd(eight_times.of[slot]));
  }

  // sweep/floating_step.h: X = B A + C with B = groups.base; q = floor(X * R); C' = q * 2i;
  // A' = X - q * 2d, computed as X - 2 (C' + q): C' + q = q d <= X / 2 < 2^52 and
  // 2 (C' + q) = q * 2d are exact integers, so A' is the same, and the step needs no 2d, an add
  // in place of a multiply-add (tests/unit/floating_step_test.cpp holds both forms of A' to the
  // exact remainder).
  template <bool>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants doubled_index_in_column_0) {
    double* const doubled_remainders = &entries->floating_doubled_remainder;
    const __m512d doubled_index =
        _mm512_add_pd(doubled_index_in_column_0, _mm512_set1_pd(2.0 * static_cast<double>(column)));
    const __m512d x = _mm512_fmadd_pd(_mm512_loadu_pd(doubled_remainders),
                                      _mm512_set1_pd(static_cast<double>(groups.base)), carry);
    // The window at the slot given, below slots_given (see there).
    const __m512d q = floor8(_mm512_mul_pd(x, _mm512_load_pd(t.reciprocals[column][slot])));
    carry = _mm512_mul_pd(q, doubled_index);
    const __m512d quotient_times_divisor = _mm512_add_pd(carry, q);
    _mm512_storeu_pd(doubled_remainders,
                     _mm512_fnmadd_pd(quotient_times_divisor, _mm512_set1_pd(2.0), x));
  }

  // The carry is an integer below 2^52 (sweep/floating_step.h: C < 2^52), so the conversion is
  // exact.
  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    alignas(64) double eight[lanes_per_vector];
    _mm512_store_pd(eight, carry);
    const auto taken = static_cast<std::uint64_t>(eight[lane]);
    eight[lane] = 0.0;
    carry = _mm512_load_pd(eight);
    return taken;
  }
};

}  // namespace
