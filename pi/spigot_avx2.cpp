// The AVX2 sweep. This file alone is compiled for AVX2; it includes nothing but the data
// headers and the intrinsics, so no AVX2 code can leak into functions the portable code links.
#include "wavefront.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)

#include <immintrin.h>

#include <cstddef>
#include <utility>

namespace {

// Four entries (spigot_entry.h) as four 64-bit lanes: remainder in the low half, reciprocal
// in the high half.
__m256i load_entries(const spigot_entry* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// doubled_spigot_step (pi/spigot_step.h) for the four lanes whose entries start at p.
// _mm256_mul_epu32 multiplies the low 32 bits of each 64-bit lane: A, y, m, q and d all stay
// below 2^32 (see spigot_step.h), and 10^8 < 2^32. So the entries go into the first multiply
// as they are (it reads only the remainders in the low halves), and the new remainders (below
// 2^22, high halves zero) are blended back under the reciprocals.
inline void step4(__m256i& doubled_carry, __m256i divisor, spigot_entry* p, __m256i shift,
                  __m256i group_base) {
  const __m256i entries = load_entries(p);
  const __m256i m = _mm256_shuffle_epi32(entries, 0xF5);  // the high halves, copied down
  const __m256i doubled_x = _mm256_add_epi64(_mm256_mul_epu32(entries, group_base), doubled_carry);
  const __m256i y = _mm256_srlv_epi64(doubled_x, shift);
  const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(y, m), spigot_reciprocal_bits);
  const __m256i t = _mm256_mul_epu32(q, divisor);
  const __m256i doubled_remainder = _mm256_sub_epi64(doubled_x, _mm256_add_epi64(t, t));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                      _mm256_blend_epi32(doubled_remainder, entries, 0b10101010));
  doubled_carry = _mm256_sub_epi64(t, q);
}

// The shifts of the four lanes of vector v while lane 0 is in row r: lane g is in row r + g.
__m256i row_shifts4(const std::uint8_t* row_shifts, std::uint64_t row, std::size_t v) {
  return _mm256_cvtepu8_epi64(_mm_loadu_si32(row_shifts + row + 4 * v));
}

// Lane g in column c of row r + g is at index 4(r + g) + c (4 = wavefront_skew), with the
// divisor 2(4(r + g) + c) + 1 = 8r + (8g + 2c + 1): one broadcast per row plus these offsets,
// read from memory, instead of a register of divisors per vector.
struct divisor_offsets {
  alignas(32) std::uint64_t lane[wavefront_skew][wavefront_lanes];
};

constexpr divisor_offsets make_divisor_offsets() {
  divisor_offsets offsets{};
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    for (std::uint64_t g = 0; g < wavefront_lanes; ++g) {
      offsets.lane[c][g] = 2 * wavefront_skew * g + 2 * c + 1;
    }
  }
  return offsets;
}

constexpr divisor_offsets lane_divisor_offsets = make_divisor_offsets();

__m256i divisors4(__m256i eight_row, std::uint64_t column, std::size_t v) {
  return _mm256_add_epi64(eight_row, _mm256_load_si256(reinterpret_cast<const __m256i*>(
                                         &lane_divisor_offsets.lane[column][4 * v])));
}

// The four time steps of a row, columns 3 down to 0: the lanes' entries in column c are at
// row_entries + c * stride, lane g at offset g.
template <std::size_t... V>
inline void sweep_row(__m256i (&carry)[sizeof...(V)], spigot_entry* row_entries,
                      std::ptrdiff_t stride, __m256i eight_row,
                      const __m256i (&shift)[sizeof...(V)], __m256i group_base,
                      std::index_sequence<V...>) {
  for (std::uint64_t column = wavefront_skew; column-- > 0;) {
    spigot_entry* const column_entries = row_entries + static_cast<std::ptrdiff_t>(column) * stride;
    (step4(carry[V], divisors4(eight_row, column, V), column_entries + 4 * V, shift[V], group_base),
     ...);
  }
}

// The carries live in separate registers (one pack expansion per vector), which keeps the
// compiler from parking them in memory between time steps.
template <std::size_t... V>
void sweep_vectors(sweep_job& job, std::index_sequence<V...> vectors) {
  const __m256i group_base = _mm256_set1_epi64x(static_cast<long long>(spigot_base));
  __m256i carry[sizeof...(V)];
  __m256i shift[sizeof...(V)];
  ((carry[V] = _mm256_setzero_si256()), ...);
  // Local copies: the stores through the entries could otherwise alias the job's fields and
  // force them to be reloaded at every step.
  spigot_entry* const entries = job.entries;
  const auto stride = static_cast<std::ptrdiff_t>(job.stride);
  const std::uint8_t* const row_shifts = job.row_shifts;
  for (std::uint64_t row = job.top_row; row >= 1; --row) {
    ((shift[V] = row_shifts4(row_shifts, row, V)), ...);
    const __m256i eight_row = _mm256_set1_epi64x(static_cast<long long>(2 * wavefront_skew * row));
    sweep_row(carry, entries + row, stride, eight_row, shift, group_base, vectors);
  }
  ((_mm256_storeu_si256(reinterpret_cast<__m256i*>(job.carries + 4 * V), carry[V])), ...);
}

}  // namespace

void avx2_sweep(sweep_job& job) {
  sweep_vectors(job, std::make_index_sequence<wavefront_vectors>{});
}

#else

// No AVX2 on this architecture: the dispatcher never picks this kernel, and a direct call
// gets the portable sweep.
void avx2_sweep(sweep_job& job) {
  scalar_sweep(job);
}

#endif
