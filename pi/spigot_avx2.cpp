// The AVX2 sweep. This file alone is compiled for AVX2; it includes nothing but the data
// headers and the intrinsics, so no AVX2 code can leak into functions the portable code links.
#include "wavefront.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)

#include <immintrin.h>

#include <cstddef>
#include <utility>

namespace {

// The entries of four lanes as four 64-bit lanes, each the lane's doubled remainder (see
// spigot_entry.h), and any table of four 64-bit numbers.
__m256i load4(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

void store4(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// doubled_spigot_step (pi/spigot_step.h) for the four lanes whose entries start at p, with
// their shifts, reciprocals and divisors in the tables at shift, m and d.
// _mm256_mul_epu32 multiplies the low 32 bits of each 64-bit lane: A, y, m, q and d all stay
// below 2^32 (see spigot_step.h), and 10^8 < 2^32. The new remainder is below 2^22, so its
// lane is the whole entry.
inline void step4(__m256i& doubled_carry, spigot_entry* p, const std::uint64_t* shift,
                  const std::uint64_t* m, const std::uint64_t* d, __m256i group_base) {
  const __m256i doubled_x = _mm256_add_epi64(_mm256_mul_epu32(load4(p), group_base), doubled_carry);
  const __m256i y = _mm256_srlv_epi64(doubled_x, load4(shift));
  const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(y, load4(m)), spigot_reciprocal_bits);
  const __m256i t = _mm256_mul_epu32(q, load4(d));
  store4(p, _mm256_sub_epi64(doubled_x, _mm256_add_epi64(t, t)));
  doubled_carry = _mm256_sub_epi64(t, q);
}

// What the lanes need besides their entries, by position: position p of column c is index
// 4p + c, with the shift row_shifts[p] and the divisor 8p + 2c + 1 (wavefront.h). While lane
// 0 is in row r, lane g is at position r + g, so the lanes of vector v read positions
// r + 4v .. r + 4v + 3 of these tables: four consecutive numbers, one load each, and no
// vector operation to build them.
//
// The tables hold only the positions the lanes are at, r .. r + 4 * wavefront_vectors - 1,
// and the four below, filled ahead: a ring of ring_positions, each number written twice,
// at slot p mod ring_positions and ring_positions above it, so that four consecutive
// positions are consecutive in memory wherever the ring wraps.
constexpr std::uint64_t ring_positions = 32;  // a multiple of 4, the positions filled at once
static_assert(ring_positions >= 4 * wavefront_vectors + 4);

struct position_tables {
  alignas(32) std::uint64_t shift[2 * ring_positions];
  alignas(32) std::uint64_t reciprocal[wavefront_skew][2 * ring_positions];
  alignas(32) std::uint64_t divisor[wavefront_skew][2 * ring_positions];
};

void store_in_ring(std::uint64_t* ring, std::uint64_t position, __m256i four) {
  const std::uint64_t slot = position % ring_positions;
  _mm256_store_si256(reinterpret_cast<__m256i*>(ring + slot), four);
  _mm256_store_si256(reinterpret_cast<__m256i*>(ring + slot + ring_positions), four);
}

// The divisor offsets 2c + 1 + 8g of four consecutive positions p + g in column c.
struct divisor_offsets {
  alignas(32) std::uint64_t integer[wavefront_skew][4];
  alignas(32) double real[wavefront_skew][4];
};

constexpr divisor_offsets make_divisor_offsets() {
  divisor_offsets offsets{};
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    for (std::uint64_t g = 0; g < 4; ++g) {
      offsets.integer[c][g] = 2 * wavefront_skew * g + 2 * c + 1;
      offsets.real[c][g] = static_cast<double>(offsets.integer[c][g]);
    }
  }
  return offsets;
}

constexpr divisor_offsets lane_divisor_offsets = make_divisor_offsets();

// lazy_reciprocal(d) = floor(2^(33 + s) / d) for four divisors with the same doubled shift
// s + 1 each: the floating-point division of lazy_reciprocal_for_table (pi/reciprocal.h),
// exact for odd d < 2^21 as shown there, four at a time. _mm256_div_pd rounds correctly as
// the scalar division does. 2^(33 + s) = 2^(32 + shift) is built from its exponent bits
// (1023 + 32 + shift) << 52. The quotient, below 2^32, is truncated, and adding 2^52 puts
// the integer in the low bits of the mantissa, where the xor with 2^52's bits leaves it alone.
__m256i lazy_reciprocals4(__m256i shift, __m256d divisor) {
  const __m256d numerator = _mm256_castsi256_pd(
      _mm256_slli_epi64(_mm256_add_epi64(shift, _mm256_set1_epi64x(1023 + 32)), 52));
  const __m256d quotient =
      _mm256_round_pd(_mm256_div_pd(numerator, divisor), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d two_to_52 = _mm256_set1_pd(4503599627370496.0);
  return _mm256_xor_si256(_mm256_castpd_si256(_mm256_add_pd(quotient, two_to_52)),
                          _mm256_castpd_si256(two_to_52));
}

// Fills positions p .. p + 3 (p a multiple of 4) of every table. Below 2^21 the positions'
// divisors are exact doubles, and 8p fits a double exactly too.
void fill_positions(position_tables& tables, const std::uint8_t* row_shifts, std::uint64_t p) {
  const __m256i shift = _mm256_cvtepu8_epi64(_mm_loadu_si32(row_shifts + p));
  store_in_ring(tables.shift, p, shift);
  const __m256i eight_p = _mm256_set1_epi64x(static_cast<long long>(8 * p));
  const __m256d eight_p_real = _mm256_set1_pd(static_cast<double>(8 * p));
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    store_in_ring(tables.divisor[c], p,
                  _mm256_add_epi64(eight_p, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                                lane_divisor_offsets.integer[c]))));
    const __m256d divisor =
        _mm256_add_pd(eight_p_real, _mm256_load_pd(lane_divisor_offsets.real[c]));
    store_in_ring(tables.reciprocal[c], p, lazy_reciprocals4(shift, divisor));
  }
}

// The four time steps of a row, columns 3 down to 0: the lanes' entries in column c are at
// row_entries + c * stride, lane g at offset g; their tables at the row's slot plus g.
template <std::size_t... V>
inline void sweep_row(__m256i (&carry)[sizeof...(V)], spigot_entry* row_entries,
                      std::ptrdiff_t stride, const position_tables& tables, std::uint64_t slot,
                      __m256i group_base, std::index_sequence<V...>) {
  for (std::uint64_t column = wavefront_skew; column-- > 0;) {
    spigot_entry* const column_entries = row_entries + static_cast<std::ptrdiff_t>(column) * stride;
    const std::uint64_t* const reciprocals = tables.reciprocal[column] + slot;
    const std::uint64_t* const divisors = tables.divisor[column] + slot;
    (step4(carry[V], column_entries + 4 * V, tables.shift + slot + 4 * V, reciprocals + 4 * V,
           divisors + 4 * V, group_base),
     ...);
  }
}

// The carries live in separate registers (one pack expansion per vector), which keeps the
// compiler from parking them in memory between time steps.
template <std::size_t... V>
void sweep_vectors(sweep_job& job, std::index_sequence<V...> vectors) {
  const __m256i group_base = _mm256_set1_epi64x(static_cast<long long>(spigot_base));
  __m256i carry[sizeof...(V)];
  ((carry[V] = _mm256_setzero_si256()), ...);
  // Local copies: the stores through the entries could otherwise alias the job's fields and
  // force them to be reloaded at every step.
  spigot_entry* const entries = job.entries;
  const auto stride = static_cast<std::ptrdiff_t>(job.stride);
  const std::uint8_t* const row_shifts = job.row_shifts;
  position_tables tables;
  // Positions from `filled` up are in the tables: first those of the first row's lanes.
  std::uint64_t filled = (job.top_row + 4 * sizeof...(V) + 3) / 4 * 4;
  while (filled > job.top_row) {
    filled -= 4;
    fill_positions(tables, row_shifts, filled);
  }
  for (std::uint64_t row = job.top_row; row >= 1; --row) {
    if (row == filled) {  // the four positions below, ahead of need
      filled -= 4;
      fill_positions(tables, row_shifts, filled);
    }
    sweep_row(carry, entries + row, stride, tables, row % ring_positions, group_base, vectors);
  }
  ((_mm256_storeu_si256(reinterpret_cast<__m256i*>(job.carries + 4 * V), carry[V])), ...);
}

}  // namespace

void avx2_sweep(sweep_job& job) {
  sweep_vectors(job, std::make_index_sequence<wavefront_vectors>{});
}

const sweep_kernel avx2_kernel{avx2_sweep, false};

#else

// No AVX2 on this architecture: the dispatcher never picks this kernel, and a direct call
// gets the portable sweep.
void avx2_sweep(sweep_job& job) {
  scalar_sweep(job);
}

const sweep_kernel avx2_kernel{scalar_sweep, true};

#endif
