// The AVX2 sweep. This file alone is compiled for AVX2; it includes nothing but the data
// header and the intrinsics, so no AVX2 code can leak into functions the portable code links.
#include "wavefront.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)

#include <immintrin.h>

#include <cstddef>
#include <utility>

namespace {

__m256i load(const std::uint64_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// doubled_spigot_step (pi/spigot_step.h) for four lanes. _mm256_mul_epu32 multiplies the low
// 32 bits of each 64-bit lane: A, y, m, q and d all stay below 2^32 (see spigot_step.h), and
// 10^8 < 2^32.
inline void step4(__m256i& doubled_carry, __m256i& divisor, std::uint64_t* a,
                  const std::uint64_t* m, const std::uint64_t* shift, __m256i group_base) {
  const __m256i doubled_x = _mm256_add_epi64(_mm256_mul_epu32(load(a), group_base), doubled_carry);
  const __m256i y = _mm256_srlv_epi64(doubled_x, load(shift));
  const __m256i q = _mm256_srli_epi64(_mm256_mul_epu32(y, load(m)), spigot_reciprocal_bits);
  const __m256i t = _mm256_mul_epu32(q, divisor);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(a),
                      _mm256_sub_epi64(doubled_x, _mm256_add_epi64(t, t)));
  doubled_carry = _mm256_sub_epi64(t, q);
  divisor = _mm256_sub_epi64(divisor, _mm256_set1_epi64x(2));  // the lane's next index
}

// The divisors 2i + 1 of the four lanes of vector v at time step 0: lane g is at index
// top + g * wavefront_skew. Kept in registers rather than read from the table, which saves a
// quarter of the memory traffic.
__m256i first_divisors(std::uint64_t top, std::size_t v) {
  const auto divisor = [&](std::size_t j) {
    return static_cast<long long>(2 * (top + (4 * v + j) * wavefront_skew) + 1);
  };
  return _mm256_set_epi64x(divisor(3), divisor(2), divisor(1), divisor(0));
}

// The carries live in separate registers (one pack expansion per vector), which keeps the
// compiler from parking them in memory between time steps.
template <std::size_t... V>
void sweep_vectors(const sweep_job& job, std::index_sequence<V...>) {
  const __m256i group_base = _mm256_set1_epi64x(static_cast<long long>(spigot_base));
  __m256i carry[sizeof...(V)];
  __m256i divisor[sizeof...(V)];
  ((carry[V] = _mm256_setzero_si256()), ...);
  ((divisor[V] = first_divisors(job.top, V)), ...);
  // Local copies: the stores through `a` could otherwise alias the job's fields and force
  // them to be reloaded at every step.
  std::uint64_t* const a = job.doubled_remainders;
  const std::uint64_t* const m = job.reciprocals;
  const std::uint64_t* const shift = job.shifts;
  const std::uint64_t stride = job.stride;
  const std::uint64_t top = job.top;
  for (std::uint64_t t = 0; t < top; ++t) {
    const std::uint64_t lane0_index = top - t;
    const std::uint64_t base = lane0_index % wavefront_skew * stride + lane0_index / wavefront_skew;
    (step4(carry[V], divisor[V], a + base + 4 * V, m + base + 4 * V, shift + base + 4 * V,
           group_base),
     ...);
  }
  ((_mm256_storeu_si256(reinterpret_cast<__m256i*>(job.carries + 4 * V), carry[V])), ...);
}

}  // namespace

void avx2_sweep(const sweep_job& job) {
  sweep_vectors(job, std::make_index_sequence<wavefront_vectors>{});
}

#else

// No AVX2 on this architecture: the dispatcher never picks this kernel, and a direct call
// gets the portable sweep.
void avx2_sweep(const sweep_job& job) {
  scalar_sweep(job);
}

#endif
