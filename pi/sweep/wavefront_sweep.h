#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "sweep/layout.h"

// The sweep of sweep/layout.h, written once for every kernel. The source of each instruction set
// includes this header and instantiates wavefront_sweep with its lane operations, a type of its
// own in an unnamed namespace. Everything here is in an unnamed namespace too, so that every
// function of it, a template whose arguments are only numbers (ring_slot) included, has
// internal linkage and is compiled for that file's instruction set only: with external linkage,
// an unoptimised build keeps one copy of such a function, from whichever file the linker takes
// first, for all of them. Nothing here calls an inline function of another header, for the
// same reason (see sweep/layout.h).
//
// The lane operations L hold everything that differs between kernels:
//   L::vector            the carries of L::lanes_per_vector lanes: the doubled carry term into
//                        the next index
//   L::lanes_per_vector  lanes per vector; L::vectors vectors make the wavefront
//   L::tables            what the step needs by position (divisors, reciprocals, shifts), kept
//                        in a ring of L::ring_positions positions, filled L::fill_width at a time
//   L::row_constants     what a vector keeps for the four columns of a row above row 0
//   L::zero_carries()                            a vector of zero carries
//   L::fill(tables, row_shifts, p)               positions p .. p + fill_width - 1; p is a
//                                                multiple of fill_width, negative in the padding
//                                                (fill_by_region below, for some kernels)
//   L::row(tables, position, slot)               the row constants of the vector whose first
//                                                lane is at `position`, ring slot `slot`
//   L::step<reaching_zero>(carry, entries, tables, column, position, slot, row_constants)
//                                                one time step of the vector's lanes, whose
//                                                entries start at `entries`; reaching_zero in
//                                                the rows at or below 0, where L::row's constants
//                                                do not hold (row 0's shifts differ by column)
//   L::take_doubled_carry(carry, lane)           the lane's carry as an integer, leaving 0
//   L::groups                                    the decimals a pass releases (sweep/numbers.h):
//                                                the base of L::step, stated there alone, which
//                                                sweep_variant_of below gives the driver
//   L::row_shifts_bytes_per_fill                 the bytes of row_shifts from p that L::fill(p)
//                                                and L::row at p .. p + fill_width - 1 read,
//                                                at most (sweep/layout.h bounds their end); only
//                                                lanes that read row_shifts have it
//
// Below are also the parts of the lane operations that the kernels share: their rings, and the
// split of a fill by where its positions lie.

namespace {

// The tables' rings. A kernel keeps what its lanes need by position in rings of ring_positions
// slots, each value written twice, at its slot and ring_positions above it, so that consecutive
// positions are consecutive in memory wherever the ring wraps: a vector's lanes read theirs with
// one load. The slot of a position, negative ones too: ring_positions is a power of two, which
// divides 2^64.
template <std::int64_t ring_positions>
constexpr std::uint64_t ring_slot(std::int64_t position) {
  static_assert((ring_positions & (ring_positions - 1)) == 0);
  return static_cast<std::uint64_t>(position) % ring_positions;
}

// Writes one value at `position` of `ring`, twice; store(address) writes it at one address.
template <std::int64_t ring_positions, class Slot, class Store>
void store_twice_in_ring(Slot* ring, std::int64_t position, Store store) {
  const std::uint64_t slot = ring_slot<ring_positions>(position);
  store(ring + slot);
  store(ring + slot + ring_positions);
}

// L::fill for the kernels whose tables are filled three ways, by where positions p ..
// p + fill_width - 1 lie: above row 0, L::fill_positions; row 0 and the rows up to
// fill_width - 1, L::fill_positions_from_zero, where the shifts differ by column (sweep/layout.h);
// below 0, in the padding, L::fill_padding_positions, whose zeros with x = 0 give zeros.
// Such a kernel names it as its fill (static constexpr auto fill = fill_by_region<L>) instead of
// calling it from a fill of its own: that one more level of inlining changed the register
// allocation of the whole sweep.
template <class L>
inline void fill_by_region(typename L::tables& tables, const std::uint8_t* row_shifts,
                           std::int64_t p) {
  if (p >= L::fill_width) {
    L::fill_positions(tables, row_shifts, p);
  } else if (p == 0) {
    L::fill_positions_from_zero(tables, row_shifts);
  } else {
    L::fill_padding_positions(tables, p);
  }
}

namespace wavefront_detail {

template <class L>
constexpr std::uint64_t slot_of(std::int64_t position) {
  return ring_slot<L::ring_positions>(position);
}

// One row of the sweep, columns wavefront_skew - 1 down to 0. Lane g's entry is at offset g from
// the row's, its table slot g above the row's. Above row 0 every lane is at an index of 4 or
// more, and each vector's row constants hold for the four columns. In rows 0 down to 1 - lanes
// (reaching_zero), lane -row arrives at index 0 in column 0: its carry is taken out before that
// step (the step at index 0 then sees x = 0) and handed to the job, whose driver ends the pass
// with it. That hand-over is what these rows add; their steps are L::step<true>, for which
// L::row's constants do not hold (see above). The hand-over is written here rather than in a
// function of its own: that one more level of inlining changed the register allocation of the
// whole sweep, as with fill_by_region.
template <bool reaching_zero, class L, std::size_t... V>
inline void sweep_row(typename L::vector (&carry)[sizeof...(V)], spigot_entry* row_entries,
                      std::ptrdiff_t stride, const typename L::tables& tables, std::int64_t row,
                      std::uint64_t slot, sweep_job& job, std::index_sequence<V...>) {
  const auto arriving = static_cast<std::size_t>(-row);
  const typename L::row_constants constants[] = {
      L::row(tables, row + static_cast<std::int64_t>(L::lanes_per_vector * V),
             slot + L::lanes_per_vector * V)...};
  for (std::uint64_t column = wavefront_skew; column-- > 0;) {
    if constexpr (reaching_zero) {
      if (column == 0) {
        std::uint64_t doubled_carry = 0;
        // Chosen among the vectors one by one, so that every carry is named by a constant index
        // and can stay in a register.
        ((V == arriving / L::lanes_per_vector ? void(doubled_carry = L::take_doubled_carry(
                                                         carry[V], arriving % L::lanes_per_vector))
                                              : void()),
         ...);
        job.doubled_carries_into_zero[arriving] = doubled_carry;
      }
    }
    spigot_entry* const column_entries = row_entries + static_cast<std::ptrdiff_t>(column) * stride;
    (L::template step<reaching_zero>(carry[V], column_entries + L::lanes_per_vector * V, tables,
                                     column,
                                     row + static_cast<std::int64_t>(L::lanes_per_vector * V),
                                     slot + L::lanes_per_vector * V, constants[V]),
     ...);
  }
}

// The lanes of a vector of L, times the vectors of the sweep.
template <class L>
constexpr std::int64_t lanes_of() {
  return std::int64_t{L::lanes_per_vector} * std::int64_t{L::vectors};
}

// Where the tables' positions start before the first fill of a sweep from top_row: the lowest
// multiple of fill_width at or above top_row + lanes, so that the fills down to top_row cover
// every position that the first row's lanes are at, top_row .. top_row + lanes - 1.
template <class L>
constexpr std::int64_t positions_filled_from(std::int64_t top_row) {
  return (top_row + lanes_of<L>() + L::fill_width - 1) / L::fill_width * L::fill_width;
}

// The carries live in separate registers (one pack expansion per vector), which keeps the
// compiler from parking them in memory between time steps.
template <class L, std::size_t... V>
void sweep_vectors(sweep_job& job, std::index_sequence<V...> vectors) {
  constexpr std::int64_t lanes = std::int64_t{L::lanes_per_vector} * std::int64_t{sizeof...(V)};
  constexpr std::int64_t fill_width = L::fill_width;
  static_assert(lanes <= most_wavefront_lanes);
  // The positions in use while lane 0 is in row r, r .. r + lanes - 1, and the fill_width
  // positions filled ahead of them must all have a slot of their own.
  static_assert(L::ring_positions >= lanes + fill_width && L::ring_positions % fill_width == 0);
  typename L::vector carry[sizeof...(V)];
  ((carry[V] = L::zero_carries()), ...);
  // Local copies: the stores through the entries could otherwise alias the job's fields and
  // force them to be reloaded at every step.
  spigot_entry* const entries = job.entries;
  const auto stride = static_cast<std::ptrdiff_t>(job.stride);
  const std::uint8_t* const row_shifts = job.row_shifts;
  typename L::tables tables;
  // Positions from `filled` up are in the tables: first those of the first row's lanes.
  const auto top_row = static_cast<std::int64_t>(job.top_row);
  std::int64_t filled = positions_filled_from<L>(top_row);
  while (filled > top_row) {
    filled -= fill_width;
    L::fill(tables, row_shifts, filled);
  }
  for (std::int64_t row = top_row; row > -lanes; --row) {
    if (row == filled) {  // the positions below, ahead of need
      filled -= fill_width;
      L::fill(tables, row_shifts, filled);
    }
    if (row >= 1) {
      sweep_row<false, L>(carry, entries + row, stride, tables, row, slot_of<L>(row), job, vectors);
    } else {
      sweep_row<true, L>(carry, entries + row, stride, tables, row, slot_of<L>(row), job, vectors);
    }
  }
}

}  // namespace wavefront_detail

// Runs lane 0 from row job.top_row down to row 1 - lanes: every lane's pass, down to its carry
// into index 0.
template <class L>
void wavefront_sweep(sweep_job& job) {
  wavefront_detail::sweep_vectors<L>(job, std::make_index_sequence<L::vectors>{});
}

// The row_shifts_end_of_reads of sweep_variant for wavefront_sweep<L>: its highest fill is the
// first one, fill_width below where the positions start, and reads L::row_shifts_bytes_per_fill
// bytes from there.
template <class L>
std::uint64_t wavefront_row_shifts_end_of_reads(std::uint64_t top_row) {
  const std::int64_t first_fill =
      wavefront_detail::positions_filled_from<L>(static_cast<std::int64_t>(top_row)) -
      L::fill_width;
  return static_cast<std::uint64_t>(first_fill + L::row_shifts_bytes_per_fill);
}

// The sweep_variant of an instruction set's file, whose function `run` calls wavefront_sweep<L>:
// its lanes, its groups and, where L reads row_shifts, the end of those reads come from L, so that
// each number is stated once, in the lane operations. `entry_of` is the encoder of sweep/entry.h
// that L's step reads.
template <class L>
constexpr sweep_variant sweep_variant_of(sweep_function run, entry_encoder entry_of) {
  constexpr auto lanes = static_cast<int>(wavefront_detail::lanes_of<L>());
  if constexpr (requires { L::row_shifts_bytes_per_fill; }) {
    return {run, lanes, entry_of, wavefront_row_shifts_end_of_reads<L>, L::groups};
  } else {
    return {run, lanes, entry_of, nullptr, L::groups};
  }
}

}  // namespace
