// The SSE2 kernel's lane operations: two 64-bit lanes per register, in the integer step of
// sweep/integer_step.h. Included by instruction_sets/sse2.cpp, the kernel's sweep, and by
// instruction_sets/sse2_hooks.cpp, the tests' view of its fill. Everything here is in an unnamed
// namespace, so each of them has its own copy. Include it on x86-64 only (QELVARIS_X86_64 of
// dispatch/processor_family.h).
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "instruction_sets/sse2.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

namespace {

// The entries of two lanes as two 64-bit lanes, each the lane's doubled remainder (see
// sweep/entry.h), and any table of two 64-bit numbers.
__m128i load2(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

void store2(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// A shift count for _mm_srl_epi64, which takes it from the low 64 bits of a register.
__m128i shift_count(const std::uint64_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// What the lanes need besides their entries, by position: position p of column c is index
// 4p + c, with the divisor 8p + 2c + 1. While lane 0 is in row r, lane g is at position r + g,
// so vector v's two lanes are at positions r + 2v and r + 2v + 1 and read two consecutive
// numbers of a table: one load, no vector operation to build them.
//
// The tables hold only the positions the lanes are at and the four below, filled ahead: rings
// of ring_positions (sweep/wavefront_sweep.h), in which two consecutive positions are consecutive
// in memory.
//
// SSE2 shifts both 64-bit lanes of a register by one count; it has no shift by lane. The two
// lanes' rows p and p + 1 have the same shift (sweep/layout.h) unless p + 1 is a power of two. In
// the rows above 0 the lanes take the lower one's shift, S = doubled_shift(4p), and the upper
// lane's reciprocal is the one for that shift. Where p + 1 is a power of two the upper lane's
// own shift is S + 1, and it divides with floor(2^(32 + S) / d) instead: lazy_reciprocal of
// sweep/reciprocal.h taken with the shift s = S - 1, one below d's own. y = x >> s is then
// twice as large, still below 2^32 at every such index of the largest count, and the condition
// of sweep/reciprocal.h holds with room to spare (tests/unit/sse2_lanes_test.cpp checks both
// there). So the kernel keeps, by the lower lane's position p, the pair of reciprocals
//   shared_reciprocal[p] = { m(p, S(p)), m(p + 1, S(p)) },  m(q, S) = floor(2^(32 + S) / d(q)),
// which is two consecutive own reciprocals m(q, S(q)) everywhere but at the powers of two.
// The rows at or below 0, where row 0's indices 0 to 3 have shifts 0, 1, 2, 2 and row 1's
// have 3 (index 0 with 0 beside index 4 with 3 cannot share), shift each lane by its own count
// and use the own reciprocals.
constexpr std::int64_t fill_width = 4;

// Twelve registers of two lanes: 24 passes at a time. A step is a chain of three multiplies,
// two shifts and an add, 15 to 20 cycles; 12 independent carries hide it and leave four of the
// 16 registers for the step's constants and temporaries (16 carries alone would fill every
// register). Of 6, 8, 10, 12 and 16 registers, 12 ran fastest in pi_bench at count 100000
// (docs/measurements.md).
constexpr int vectors = 12;
constexpr std::int64_t lanes = 2 * vectors;

// The lanes' positions and the fill ahead of them, rounded up to a power of two.
constexpr std::int64_t ring_positions = 32;
static_assert(ring_positions >= lanes + fill_width);

struct position_tables {
  alignas(16) std::uint64_t shift[2 * ring_positions]{};  // S(p), for the rows above 0
  alignas(16) std::uint64_t column_shift[wavefront_skew][2 * ring_positions]{};  // each index's own
  alignas(16) std::uint64_t divisor[wavefront_skew][2 * ring_positions]{};
  alignas(16) std::uint64_t reciprocal[wavefront_skew][2 * ring_positions]{};  // m(p, S(p))
  alignas(16) std::uint64_t shared_reciprocal[wavefront_skew][2 * ring_positions][2]{};
};

// floor(N / d) for two odd divisors d < 2^21 and a power of two N with N / d < 2^32, from one
// floating-point division, as lazy_reciprocal_for_table of pi/sweep/reciprocal.h computes it: there
// the correctly rounded quotient is shown to lie strictly between k = floor(N / d) and k + 1.
// SSE2 has no rounding instruction and its packed conversions give 32-bit integers, so the
// quotient is taken to an integer by adding 1.5 * 2^52, where the spacing of doubles is 1: rounding
// to nearest then gives k exactly once 0.5 is taken off first (quotient - 0.5 lies strictly within
// 0.5 of k, and is exact, since 0.5 is a multiple of the quotient's spacing, at most 2^-20).
// k < 2^32 sits in the low bits of the mantissa, above the constant's own bits.
__m128i lazy_reciprocals2(__m128d numerator, __m128d divisor) {
  const __m128d quotient = _mm_div_pd(numerator, divisor);
  const __m128d one_and_a_half_times_2_to_52 = _mm_set1_pd(6755399441055744.0);
  const __m128d rounded =
      _mm_add_pd(_mm_sub_pd(quotient, _mm_set1_pd(0.5)), one_and_a_half_times_2_to_52);
  return _mm_sub_epi64(_mm_castpd_si128(rounded), _mm_castpd_si128(one_and_a_half_times_2_to_52));
}

__m128i two_numbers(std::uint64_t low, std::uint64_t high) {
  return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// 2^(32 + S) for two doubled shifts S, built from their exponent bits (1023 + 32 + S) << 52.
__m128d reciprocal_numerators(std::uint64_t low_shift, std::uint64_t high_shift) {
  return _mm_castsi128_pd(
      two_numbers((1023 + 32 + low_shift) << 52, (1023 + 32 + high_shift) << 52));
}

void store_in_ring(std::uint64_t* ring, std::int64_t position, __m128i two) {
  store_twice_in_ring<ring_positions>(ring, position,
                                      [two](std::uint64_t* at) { store2(at, two); });
}

void store_number_in_ring(std::uint64_t* ring, std::int64_t position, std::uint64_t number) {
  store_twice_in_ring<ring_positions>(ring, position,
                                      [number](std::uint64_t* at) { *at = number; });
}

void store_pair_in_ring(std::uint64_t (*ring)[2], std::int64_t position, __m128i pair) {
  store_twice_in_ring<ring_positions>(ring, position,
                                      [pair](std::uint64_t(*at)[2]) { store2(*at, pair); });
}

// The lane operations of sweep/wavefront_sweep.h.
struct sse2_lanes {
  static constexpr int lanes_per_vector = 2;
  static constexpr int vectors = ::vectors;
  static constexpr int fill_width = static_cast<int>(::fill_width);
  // Byte p above position 3, bytes 1 to 3 at position 0: at most the positions it fills.
  static constexpr int row_shifts_bytes_per_fill = fill_width;
  static constexpr std::int64_t ring_positions = ::ring_positions;
  static constexpr decimal_groups groups = eight_decimal_groups;  // sweep/integer_step.h's bounds
  using vector = __m128i;                                         // the doubled carry terms
  using tables = position_tables;
  using row_constants = __m128i;  // the lower lane's shift, as a count

  static vector zero_carries() { return _mm_setzero_si128(); }

  // Positions p .. p + 3 for p >= 4, a multiple of 4: they share one shift, since a power of
  // two at or above 4 is a multiple of 4, so the four rows cross none after p.
  static void fill_positions(tables& t, const std::uint8_t* row_shifts, std::int64_t p) {
    const std::uint64_t shift = row_shifts[p];
    for (std::int64_t g = 0; g < 4; ++g) {
      store_number_in_ring(t.shift, p + g, shift);
    }
    for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
      fill_column(t, c, p, shift);
    }
  }

  // Column c of positions p .. p + 3, whose rows have the doubled shift `shift`. Only the rows
  // at or below 0 read the shifts by column, and their lanes reach position lanes - 1 at most.
  static void fill_column(tables& t, std::uint64_t c, std::int64_t p, std::uint64_t shift) {
    const std::uint64_t first = 8 * static_cast<std::uint64_t>(p) + 2 * c + 1;  // below 2^21
    const auto real_first = static_cast<double>(first);
    const __m128d numerator = reciprocal_numerators(shift, shift);
    const __m128i m01 =
        lazy_reciprocals2(numerator, _mm_add_pd(_mm_set1_pd(real_first), _mm_set_pd(8.0, 0.0)));
    const __m128i m23 =
        lazy_reciprocals2(numerator, _mm_add_pd(_mm_set1_pd(real_first), _mm_set_pd(24.0, 16.0)));
    store_in_ring(t.divisor[c], p, two_numbers(first, first + 8));
    store_in_ring(t.divisor[c], p + 2, two_numbers(first + 16, first + 24));
    store_in_ring(t.reciprocal[c], p, m01);
    store_in_ring(t.reciprocal[c], p + 2, m23);
    if (p < lanes) {
      for (std::int64_t g = 0; g < 4; ++g) {
        store_number_in_ring(t.column_shift[c], p + g, shift);
      }
    }
    // Positions p .. p + 2 pair with one of the same shift, p + 3 with p + 4, filled before
    // (or, at the top, not at all, where no lower lane reads the pair).
    for (std::int64_t g = 0; g < 4; ++g) {
      const __m128i own_pair = load2(t.reciprocal[c] + ring_slot<ring_positions>(p + g));
      store_pair_in_ring(t.shared_reciprocal[c], p + g, own_pair);
    }
    const auto above = static_cast<std::uint64_t>(p) + 4;
    if ((above & (above - 1)) == 0) {  // p + 4 has a shift one larger: take p + 3's
      const std::uint64_t slot = ring_slot<ring_positions>(p + 3);
      const std::uint64_t upper = sse2_reciprocal_for_shift(first + 32, shift);
      t.shared_reciprocal[c][slot][1] = upper;
      t.shared_reciprocal[c][slot + ring_positions][1] = upper;
    }
  }

  // Positions 0 .. 3, whose shifts differ: in exact integers, once per sweep. Index 0 has no
  // divisor and sees x = 0 (sweep/layout.h), which shift 0 and reciprocal 0 turn into zeros.
  static void fill_positions_from_zero(tables& t, const std::uint8_t* row_shifts) {
    for (std::int64_t p = 0; p < 4; ++p) {
      const std::uint64_t row_shift = p == 0 ? 0 : row_shifts[p];
      store_number_in_ring(t.shift, p, row_shift);
      for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
        const std::uint64_t index = 4 * static_cast<std::uint64_t>(p) + c;
        const std::uint64_t divisor = 2 * index + 1;
        const std::uint64_t own_shift = doubled_shift(index);
        const std::uint64_t own = index == 0 ? 0 : sse2_reciprocal_for_shift(divisor, own_shift);
        store_number_in_ring(t.column_shift[c], p, own_shift);
        store_number_in_ring(t.divisor[c], p, divisor);
        store_number_in_ring(t.reciprocal[c], p, own);
        const std::uint64_t upper =
            p == 0 ? 0 : sse2_reciprocal_for_shift(divisor + 2 * wavefront_skew, row_shift);
        store_pair_in_ring(t.shared_reciprocal[c], p, two_numbers(own, upper));
      }
    }
  }

  // Positions p .. p + 3 below 0, in the padding: zeros, which with x = 0 give zeros.
  static void fill_padding_positions(tables& t, std::int64_t p) {
    for (std::int64_t g = 0; g < 4; ++g) {
      store_number_in_ring(t.shift, p + g, 0);
      for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
        store_number_in_ring(t.column_shift[c], p + g, 0);
        store_number_in_ring(t.divisor[c], p + g, 0);
        store_number_in_ring(t.reciprocal[c], p + g, 0);
        store_pair_in_ring(t.shared_reciprocal[c], p + g, _mm_setzero_si128());
      }
    }
  }

  static constexpr auto fill = fill_by_region<sse2_lanes>;

  static row_constants row(const tables& t, std::int64_t, std::uint64_t slot) {
    return shift_count(t.shift + slot);
  }

  // doubled_spigot_step (pi/sweep/integer_step.h) for the two lanes whose entries start at
  // `entries`. _mm_mul_epu32 multiplies the low 32 bits of each 64-bit lane: A, y, m, q and d all
  // stay below 2^32 (sweep/integer_step.h; y for a shared shift above the tables), and
  // 10^8 < 2^32. The new remainder is below 2^22, so its lane
  // is the whole entry.
  template <bool reaching_zero>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants shared_shift) {
    const __m128i doubled_x = _mm_add_epi64(
        _mm_mul_epu32(load2(entries), _mm_set1_epi64x(static_cast<long long>(groups.base))), carry);
    __m128i y;
    __m128i reciprocals;
    if constexpr (reaching_zero) {
      // Each lane's own shift: the upper lane's result moved beside the lower one's.
      const std::uint64_t* const shifts = t.column_shift[column] + slot;
      y = _mm_castpd_si128(
          _mm_move_sd(_mm_castsi128_pd(_mm_srl_epi64(doubled_x, shift_count(shifts + 1))),
                      _mm_castsi128_pd(_mm_srl_epi64(doubled_x, shift_count(shifts)))));
      reciprocals = load2(t.reciprocal[column] + slot);
    } else {
      y = _mm_srl_epi64(doubled_x, shared_shift);
      reciprocals = load2(t.shared_reciprocal[column][slot]);
    }
    const __m128i q = _mm_srli_epi64(_mm_mul_epu32(y, reciprocals), reciprocal_bits);
    const __m128i qd = _mm_mul_epu32(q, load2(t.divisor[column] + slot));
    store2(entries, _mm_sub_epi64(doubled_x, _mm_add_epi64(qd, qd)));
    carry = _mm_sub_epi64(qd, q);
  }

  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    alignas(16) std::uint64_t two[2];
    store2(two, carry);
    const std::uint64_t taken = two[lane];
    two[lane] = 0;
    carry = load2(two);
    return taken;
  }
};

}  // namespace
