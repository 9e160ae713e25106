// The shim's intrinsics as the emulated objects compile them: compiled as the emulated AVX-512
// kernel is (tests/CMakeLists.txt), for simde_shim_test.cpp.
#include <immintrin.h>

#include "emulated_avx512.h"

// The mask 0xFF takes all eight lanes from the rounding and none from the source operand. A probe
// value that matches no case leaves r equal to v, so the input comes back unchanged.
void emulated_roundscale8(roundscale_probe probe, const double (&in)[8], double (&out)[8]) {
  const __m512d v = _mm512_loadu_pd(in);
  __m512d r = v;
  switch (probe) {
    case roundscale_probe::floor_without_exceptions:
      r = _mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      break;
    case roundscale_probe::floor:
      r = _mm512_mask_roundscale_pd(v, 0xFF, v, _MM_FROUND_TO_NEG_INF);
      break;
    case roundscale_probe::floor_to_halves:
      // The immediate is 0x11, one fraction bit and rounding down: 3.999 gives 3.5 and -3.25 gives
      // -3.5.
      r = _mm512_mask_roundscale_pd(v, 0xFF, v, (1 << 4) | _MM_FROUND_TO_NEG_INF);
      break;
  }
  _mm512_storeu_pd(out, r);
}

namespace {

// above is the upper half of the pair and block the lower: with count 3, lanes 0 to 4 are
// block[3..7] and lanes 5 to 7 are above[0..2].
template <int count>
__m512i alignr(__m512i src, __mmask8 mask, __m512i above, __m512i block) {
  return _mm512_mask_alignr_epi64(src, mask, above, block, count);
}

}  // namespace

void emulated_mask_alignr_epi64(const std::int64_t (&src)[8], std::uint8_t mask,
                                const std::int64_t (&above)[8], const std::int64_t (&block)[8],
                                int count, std::int64_t (&out)[8]) {
  // The instruction takes its count as an immediate: one instance per count.
  using aligner = __m512i (*)(__m512i, __mmask8, __m512i, __m512i);
  // The order matters: entry i must be the instance for count i.
  constexpr aligner by_count[] = {alignr<0>, alignr<1>, alignr<2>, alignr<3>,
                                  alignr<4>, alignr<5>, alignr<6>, alignr<7>};
  // Keeps the index inside the table, as the instruction reads only three bits: 9 acts as 1.
  const __m512i r = by_count[count & 7](_mm512_loadu_si512(src), mask, _mm512_loadu_si512(above),
                                        _mm512_loadu_si512(block));
  _mm512_storeu_si512(out, r);
}

void emulated_row_constants(std::int32_t p, row_constant_probes& out) {
  // The set intrinsic lists the highest lane first, so lane j holds p + 64 * j: -300, -236, up to
  // 148 for p = -300.
  const __m512i lanes =
      _mm512_add_epi64(_mm512_set1_epi64(p), _mm512_set_epi64(448, 384, 320, 256, 192, 128, 64, 0));
  const __m512d v = _mm512_cvtepi64_pd(lanes);
  _mm512_storeu_pd(out.from_int64, v);
  // These sums wrap in 32 bits, so p must not exceed INT32_MAX - 448 for them to match the 64-bit
  // lanes.
  const __m256i lanes32 =
      _mm256_add_epi32(_mm256_set1_epi32(p), _mm256_set_epi32(448, 384, 320, 256, 192, 128, 64, 0));
  _mm512_storeu_pd(out.from_int32, _mm512_cvtepi32_pd(lanes32));
  _mm512_storeu_pd(out.masked, _mm512_maskz_cvtepi64_pd(0x0F, lanes));
  // Adding 2^63 puts lanes of zero or more where a signed conversion would read them as negative;
  // -300 wraps to 2^63 - 300.
  const __m512i high_bit = _mm512_set1_epi64(static_cast<std::int64_t>(std::uint64_t{1} << 63));
  _mm512_storeu_pd(out.from_uint64, _mm512_cvtepu64_pd(_mm512_add_epi64(lanes, high_bit)));
  _mm512_storeu_pd(out.reversed,
                   _mm512_permutexvar_pd(_mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7), v));
  // The fraction tells truncation from other roundings: -299.25 gives -299, not the floor -300,
  // and 2000003.75 gives 2000003, not the nearest 2000004.
  const __m512d plus_three_quarters = _mm512_add_pd(v, _mm512_set1_pd(0.75));
  _mm512_storeu_si512(out.truncated, _mm512_cvttpd_epi64(plus_three_quarters));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.truncated32),
                      _mm512_cvttpd_epi32(plus_three_quarters));
  _mm512_storeu_pd(out.doubled_plus_2,
                   _mm512_fmadd_pd(v, _mm512_set1_pd(2.0), _mm512_set1_pd(2.0)));
  out.first = _mm512_cvtsd_f64(v);
}
