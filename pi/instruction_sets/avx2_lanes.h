// The AVX2 kernel's lane operations: four 64-bit lanes per register, in the integer step of
// sweep/integer_step.h. Included by the two files compiled for AVX2 (pi/CMakeLists.txt):
// instruction_sets/avx2.cpp, the kernel's sweep, and instruction_sets/avx2_hooks.cpp, the tests'
// view of its fill. Everything here is in an unnamed namespace, so each of them has its own copy,
// compiled for AVX2, that nothing else can link to (tests/unit/instruction_set_symbols.cmake
// checks that). Include it on x86-64 only (QELVARIS_X86_64 of dispatch/processor_family.h).
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <utility>

#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

namespace {

// The entries of four lanes as four 64-bit lanes, each the lane's doubled remainder (see
// sweep/entry.h), and any table of four 64-bit numbers.
__m256i load4(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

void store4(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// doubled_spigot_step (pi/sweep/integer_step.h) for the four lanes whose entries start at p, with
// their shifts, and their reciprocals and divisors in the tables at m and d.
// _mm256_mul_epu32 multiplies the low 32 bits of each 64-bit lane: A, y, m, q and d all stay
// below 2^32 (see sweep/integer_step.h), and 10^8 < 2^32. The new remainder is below 2^22, so its
// lane is the whole entry.
inline void step4(__m256i& doubled_carry, spigot_entry* p, __m256i shift, const std::uint64_t* m,
                  const std::uint64_t* d, __m256i group_bases) {
  const __m256i doubled_x =
      _mm256_add_epi64(_mm256_mul_epu32(load4(p), group_bases), doubled_carry);
  const __m256i y = _mm256_srlv_epi64(doubled_x, shift);
  const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(y, load4(m)), reciprocal_bits);
  const __m256i t = _mm256_mul_epu32(q, load4(d));
  store4(p, _mm256_sub_epi64(doubled_x, _mm256_add_epi64(t, t)));
  doubled_carry = _mm256_sub_epi64(t, q);
}

// What the lanes need besides their entries, by position: position p of column c is index
// 4p + c, with the divisor 8p + 2c + 1 and, for p >= 1, the shift row_shifts[p] (sweep/layout.h).
// While lane 0 is in row r, lane g is at position r + g, so the lanes of vector v read
// positions r + 4v .. r + 4v + 3 of these tables: four consecutive numbers, one load each,
// and no vector operation to build them.
//
// The tables hold only the positions the lanes are at, r .. r + lanes - 1, and the four
// below, filled ahead: rings of ring_positions (sweep/wavefront_sweep.h), in which four consecutive
// positions are consecutive in memory.
constexpr std::int64_t ring_positions = 32;  // a multiple of 4, the positions filled at once

// Six registers of four lanes: 24 passes at a time.
constexpr int vectors = 6;
constexpr int lanes = 4 * vectors;

// The shifts twice: by position alone, for the rows above 0, and by position and column, for
// the rows that reach position 0, whose shifts differ by column (sweep/layout.h).
struct position_tables {
  alignas(32) std::uint64_t shift[2 * ring_positions];
  alignas(32) std::uint64_t column_shift[wavefront_skew][2 * ring_positions];
  alignas(32) std::uint64_t reciprocal[wavefront_skew][2 * ring_positions];
  alignas(32) std::uint64_t divisor[wavefront_skew][2 * ring_positions];
};

void store_in_ring(std::uint64_t* ring, std::int64_t position, __m256i four) {
  store_twice_in_ring<ring_positions>(ring, position, [four](std::uint64_t* at) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), four);
  });
}

// The divisor offsets 2c + 1 + 8g of four consecutive positions p + g in column c, and the
// shifts of row 0, which differ by column: doubled_shift(c) = bit_width(c).
struct column_constants {
  alignas(32) std::uint64_t divisor_offset[wavefront_skew][4];
  alignas(32) double real_divisor_offset[wavefront_skew][4];
  std::uint64_t row_zero_shift[wavefront_skew];
};

constexpr column_constants make_column_constants() {
  column_constants constants{};
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    for (std::uint64_t g = 0; g < 4; ++g) {
      constants.divisor_offset[c][g] = 2 * wavefront_skew * g + 2 * c + 1;
      constants.real_divisor_offset[c][g] = static_cast<double>(constants.divisor_offset[c][g]);
    }
    while (c >> constants.row_zero_shift[c] != 0) {  // bit_width(c), computed here
      ++constants.row_zero_shift[c];
    }
  }
  return constants;
}

constexpr column_constants by_column = make_column_constants();

// lazy_reciprocal(d) = floor(2^(33 + s) / d) for four divisors with the doubled shifts s + 1:
// the floating-point division of lazy_reciprocal_for_table (pi/sweep/reciprocal.h), exact for odd
// d < 2^21 as shown there, four at a time. _mm256_div_pd rounds correctly as the scalar
// division does. The quotient, below 2^32, is truncated, and adding 2^52 puts the integer in
// the low bits of the mantissa, where the xor with 2^52's bits leaves it alone.
__m256i lazy_reciprocals4(__m256d numerator, __m256d divisor) {
  const __m256d quotient =
      _mm256_round_pd(_mm256_div_pd(numerator, divisor), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
  return _mm256_xor_si256(_mm256_castpd_si256(_mm256_add_pd(quotient, two_to_52)),
                          _mm256_castpd_si256(two_to_52));
}

// 2^(33 + s) = 2^(32 + shift) for four doubled shifts, built from its exponent bits
// (1023 + 32 + shift) << 52.
__m256d reciprocal_numerators(__m256i shift) {
  return _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_add_epi64(shift, _mm256_set1_epi64x(1023 + 32)), 52));
}

// Lane 0 of four replaced by a number.
__m256i with_lane_zero(__m256i four, std::uint64_t lane_zero) {
  return _mm256_blend_epi32(four, _mm256_set1_epi64x(static_cast<long long>(lane_zero)), 0b11);
}

// The divisors 8p + 2c + 1 + 8g of four consecutive positions p + g in column c, as integers
// and as doubles (exact: below 2^21).
__m256i divisors4(std::int64_t p, std::uint64_t c) {
  return _mm256_add_epi64(
      _mm256_set1_epi64x(8 * p),
      _mm256_load_si256(reinterpret_cast<const __m256i*>(by_column.divisor_offset[c])));
}

__m256d real_divisors4(std::int64_t p, std::uint64_t c) {
  return _mm256_add_pd(_mm256_set1_pd(static_cast<double>(8 * p)),
                       _mm256_load_pd(by_column.real_divisor_offset[c]));
}

// The lane operations of sweep/wavefront_sweep.h. In a row above 0 a vector's shifts serve all four
// columns and stay in a register; the rows at or below 0 read them by column.
struct avx2_lanes {
  using vector = __m256i;
  using tables = position_tables;
  using row_constants = __m256i;  // the shifts
  static constexpr int lanes_per_vector = 4;
  static constexpr int vectors = ::vectors;
  static constexpr int fill_width = 4;
  static constexpr int row_shifts_bytes_per_fill = 4;  // one _mm_loadu_si32 at p
  static constexpr std::int64_t ring_positions = ::ring_positions;
  static constexpr decimal_groups groups = eight_decimal_groups;  // sweep/integer_step.h's bounds

  static vector zero_carries() { return _mm256_setzero_si256(); }

  // Fills positions p .. p + 3 (p >= 4, a multiple of 4) of every table. Only the rows at or
  // below 0 read the shifts by column, and their lanes reach position lanes - 1 at most.
  static void fill_positions(tables& t, const std::uint8_t* row_shifts, std::int64_t p) {
    const __m256i shift = _mm256_cvtepu8_epi64(_mm_loadu_si32(row_shifts + p));
    store_in_ring(t.shift, p, shift);
    const bool rows_at_zero_reach_p = p < lanes;
    const __m256d numerator = reciprocal_numerators(shift);
    for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
      if (rows_at_zero_reach_p) {
        store_in_ring(t.column_shift[c], p, shift);
      }
      store_in_ring(t.divisor[c], p, divisors4(p, c));
      store_in_ring(t.reciprocal[c], p, lazy_reciprocals4(numerator, real_divisors4(p, c)));
    }
  }

  // Positions 0 .. 3, and positions below 0: defined below the struct, so not inline, as they
  // run only at a sweep's end.
  static void fill_positions_from_zero(tables& t, const std::uint8_t* row_shifts);
  static void fill_padding_positions(tables& t, std::int64_t p);

  static constexpr auto fill = fill_by_region<avx2_lanes>;

  static row_constants row(const tables& t, std::int64_t, std::uint64_t slot) {
    return load4(t.shift + slot);
  }

  template <bool reaching_zero>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants row_shift) {
    step4(carry, entries, reaching_zero ? load4(t.column_shift[column] + slot) : row_shift,
          t.reciprocal[column] + slot, t.divisor[column] + slot,
          _mm256_set1_epi64x(static_cast<long long>(groups.base)));
  }

  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    alignas(32) std::uint64_t four[4];
    store4(four, carry);
    const std::uint64_t taken = four[lane];
    four[lane] = 0;
    carry = load4(four);
    return taken;
  }
};

// Positions 0 .. 3. Position 0 has its own shifts. At index 0 (d = 1) the step sees x = 0
// (sweep/layout.h), which any reciprocal turns into zeros.
void avx2_lanes::fill_positions_from_zero(position_tables& t, const std::uint8_t* row_shifts) {
  const __m256i row_shift = _mm256_cvtepu8_epi64(_mm_loadu_si32(row_shifts));
  store_in_ring(t.shift, 0, row_shift);
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    const __m256i shift = with_lane_zero(row_shift, by_column.row_zero_shift[c]);
    store_in_ring(t.column_shift[c], 0, shift);
    store_in_ring(t.divisor[c], 0, divisors4(0, c));
    store_in_ring(t.reciprocal[c], 0,
                  lazy_reciprocals4(reciprocal_numerators(shift), real_divisors4(0, c)));
  }
}

// Positions p .. p + 3 below 0, in the padding: zeros, which with x = 0 give zeros.
void avx2_lanes::fill_padding_positions(position_tables& t, std::int64_t p) {
  store_in_ring(t.shift, p, _mm256_setzero_si256());
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    store_in_ring(t.column_shift[c], p, _mm256_setzero_si256());
    store_in_ring(t.divisor[c], p, _mm256_setzero_si256());
    store_in_ring(t.reciprocal[c], p, _mm256_setzero_si256());
  }
}

}  // namespace
