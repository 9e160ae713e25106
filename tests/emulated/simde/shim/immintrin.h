// Stands in for the compiler's <immintrin.h> in the objects of the emulated AVX-512 kernel
// (tests/CMakeLists.txt puts this folder first on their include path, and on theirs alone). They
// are compiled for AVX2 and FMA, with no AVX-512 at all: every _mm512_* intrinsic becomes SIMDe's
// portable code through its native aliases, for AVX-512F, VL, DQ and the rest of its families.
// An intrinsic that SIMDe lacks falls through to the compiler's own, which will not inline into
// code compiled without AVX-512 and stops the build: nothing of AVX-512 reaches these objects
// unnoticed.
//
// SIMDe 0.7.4 had two faults in what the AVX-512 kernel uses, put right here, on the emulated
// side alone, so that pi/instruction_sets/avx512.cpp compiles unchanged:
// - its roundscale macros shift their immediate without parentheses (imm8 >> 4), so that
//   _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC becomes 1 | (8 >> 4): a scale of one fraction bit,
//   and floor(3.999) came out as 3.5. Each alias below hands SIMDe the immediate in
//   parentheses, which gives the instruction's result for every immediate;
// - it has no alignr_epi32 or alignr_epi64 (VALIGND, VALIGNQ); they are written out lane by lane.
// And it has no 512-bit conversion between integers and doubles, which a kernel may use to make
// its constants: those of AVX-512F and DQ are written out lane by lane too.
// simde_shim_test.cpp (the folder above) holds both to the instructions' definitions.
#pragma once

// The compiler's own header first: SIMDe builds its 512-bit operations from the AVX2 and FMA
// intrinsics, and its own include of <immintrin.h> finds this header again (then empty).
// #include_next is the compiler's extension, which -Wpedantic would warn about.
#pragma GCC system_header
#include_next <immintrin.h>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstdint>

// Every roundscale alias, the immediate in parentheses.
#undef _mm_roundscale_ps
#undef _mm_mask_roundscale_ps
#undef _mm_maskz_roundscale_ps
#undef _mm256_roundscale_ps
#undef _mm256_mask_roundscale_ps
#undef _mm256_maskz_roundscale_ps
#undef _mm512_roundscale_ps
#undef _mm512_mask_roundscale_ps
#undef _mm512_maskz_roundscale_ps
#undef _mm_roundscale_pd
#undef _mm_mask_roundscale_pd
#undef _mm_maskz_roundscale_pd
#undef _mm256_roundscale_pd
#undef _mm256_mask_roundscale_pd
#undef _mm256_maskz_roundscale_pd
#undef _mm512_roundscale_pd
#undef _mm512_mask_roundscale_pd
#undef _mm512_maskz_roundscale_pd
#undef _mm_roundscale_ss
#undef _mm_mask_roundscale_ss
#undef _mm_maskz_roundscale_ss
#undef _mm_roundscale_sd
#undef _mm_mask_roundscale_sd
#undef _mm_maskz_roundscale_sd
#undef _mm512_roundscale_round_ps
#undef _mm512_mask_roundscale_round_ps
#undef _mm512_maskz_roundscale_round_ps
#undef _mm512_roundscale_round_pd
#undef _mm512_mask_roundscale_round_pd
#undef _mm512_maskz_roundscale_round_pd
#undef _mm_roundscale_round_ss
#undef _mm_mask_roundscale_round_ss
#undef _mm_maskz_roundscale_round_ss
#undef _mm_roundscale_round_sd
#undef _mm_mask_roundscale_round_sd
#undef _mm_maskz_roundscale_round_sd

#define _mm_roundscale_ps(a, imm8) simde_mm_roundscale_ps(a, (imm8))
#define _mm_mask_roundscale_ps(src, k, a, imm8) simde_mm_mask_roundscale_ps(src, k, a, (imm8))
#define _mm_maskz_roundscale_ps(k, a, imm8) simde_mm_maskz_roundscale_ps(k, a, (imm8))
#define _mm256_roundscale_ps(a, imm8) simde_mm256_roundscale_ps(a, (imm8))
#define _mm256_mask_roundscale_ps(src, k, a, imm8) simde_mm256_mask_roundscale_ps(src, k, a, (imm8))
#define _mm256_maskz_roundscale_ps(k, a, imm8) simde_mm256_maskz_roundscale_ps(k, a, (imm8))
#define _mm512_roundscale_ps(a, imm8) simde_mm512_roundscale_ps(a, (imm8))
#define _mm512_mask_roundscale_ps(src, k, a, imm8) simde_mm512_mask_roundscale_ps(src, k, a, (imm8))
#define _mm512_maskz_roundscale_ps(k, a, imm8) simde_mm512_maskz_roundscale_ps(k, a, (imm8))
#define _mm_roundscale_pd(a, imm8) simde_mm_roundscale_pd(a, (imm8))
#define _mm_mask_roundscale_pd(src, k, a, imm8) simde_mm_mask_roundscale_pd(src, k, a, (imm8))
#define _mm_maskz_roundscale_pd(k, a, imm8) simde_mm_maskz_roundscale_pd(k, a, (imm8))
#define _mm256_roundscale_pd(a, imm8) simde_mm256_roundscale_pd(a, (imm8))
#define _mm256_mask_roundscale_pd(src, k, a, imm8) simde_mm256_mask_roundscale_pd(src, k, a, (imm8))
#define _mm256_maskz_roundscale_pd(k, a, imm8) simde_mm256_maskz_roundscale_pd(k, a, (imm8))
#define _mm512_roundscale_pd(a, imm8) simde_mm512_roundscale_pd(a, (imm8))
#define _mm512_mask_roundscale_pd(src, k, a, imm8) simde_mm512_mask_roundscale_pd(src, k, a, (imm8))
#define _mm512_maskz_roundscale_pd(k, a, imm8) simde_mm512_maskz_roundscale_pd(k, a, (imm8))
#define _mm_roundscale_ss(a, b, imm8) simde_mm_roundscale_ss(a, b, (imm8))
#define _mm_mask_roundscale_ss(src, k, a, b, imm8) simde_mm_mask_roundscale_ss(src, k, a, b, (imm8))
#define _mm_maskz_roundscale_ss(k, a, b, imm8) simde_mm_maskz_roundscale_ss(k, a, b, (imm8))
#define _mm_roundscale_sd(a, b, imm8) simde_mm_roundscale_sd(a, b, (imm8))
#define _mm_mask_roundscale_sd(src, k, a, b, imm8) simde_mm_mask_roundscale_sd(src, k, a, b, (imm8))
#define _mm_maskz_roundscale_sd(k, a, b, imm8) simde_mm_maskz_roundscale_sd(k, a, b, (imm8))
#define _mm512_roundscale_round_ps(a, imm8, sae) simde_mm512_roundscale_round_ps(a, (imm8), sae)
#define _mm512_mask_roundscale_round_ps(src, k, a, imm8, sae) \
  simde_mm512_mask_roundscale_round_ps(src, k, a, (imm8), sae)
#define _mm512_maskz_roundscale_round_ps(k, a, imm8, sae) \
  simde_mm512_maskz_roundscale_round_ps(k, a, (imm8), sae)
#define _mm512_roundscale_round_pd(a, imm8, sae) simde_mm512_roundscale_round_pd(a, (imm8), sae)
#define _mm512_mask_roundscale_round_pd(src, k, a, imm8, sae) \
  simde_mm512_mask_roundscale_round_pd(src, k, a, (imm8), sae)
#define _mm512_maskz_roundscale_round_pd(k, a, imm8, sae) \
  simde_mm512_maskz_roundscale_round_pd(k, a, (imm8), sae)
#define _mm_roundscale_round_ss(a, b, imm8, sae) simde_mm_roundscale_round_ss(a, b, (imm8), sae)
#define _mm_mask_roundscale_round_ss(src, k, a, b, imm8, sae) \
  simde_mm_mask_roundscale_round_ss(src, k, a, b, (imm8), sae)
#define _mm_maskz_roundscale_round_ss(k, a, b, imm8, sae) \
  simde_mm_maskz_roundscale_round_ss(k, a, b, (imm8), sae)
#define _mm_roundscale_round_sd(a, b, imm8, sae) simde_mm_roundscale_round_sd(a, b, (imm8), sae)
#define _mm_mask_roundscale_round_sd(src, k, a, b, imm8, sae) \
  simde_mm_mask_roundscale_round_sd(src, k, a, b, (imm8), sae)
#define _mm_maskz_roundscale_round_sd(k, a, b, imm8, sae) \
  simde_mm_maskz_roundscale_round_sd(k, a, b, (imm8), sae)

// VALIGND and VALIGNQ: lane j of the result is lane j + count of the 2n lanes of b followed by
// a, n the lanes of a register; count is the immediate's low log2(n) bits, as the instruction
// reads it. Static: the emulated objects define no symbol of their own beyond the kernel's.
template <typename Lane>
static inline simde__m512i qelvaris_emulated_alignr(simde__m512i a, simde__m512i b, int count) {
  constexpr int lanes = static_cast<int>(sizeof(simde__m512i) / sizeof(Lane));
  Lane lower[lanes];
  Lane upper[lanes];
  Lane result[lanes];
  simde_mm512_storeu_si512(lower, b);
  simde_mm512_storeu_si512(upper, a);
  const int shift = count & (lanes - 1);
  for (int j = 0; j < lanes; ++j) {
    result[j] = j + shift < lanes ? lower[j + shift] : upper[j + shift - lanes];
  }
  return simde_mm512_loadu_si512(result);
}

#undef _mm512_alignr_epi32
#undef _mm512_mask_alignr_epi32
#undef _mm512_maskz_alignr_epi32
#undef _mm512_alignr_epi64
#undef _mm512_mask_alignr_epi64
#undef _mm512_maskz_alignr_epi64

#define _mm512_alignr_epi32(a, b, count) qelvaris_emulated_alignr<std::int32_t>(a, b, (count))
#define _mm512_mask_alignr_epi32(src, k, a, b, count) \
  simde_mm512_mask_mov_epi32(src, k, _mm512_alignr_epi32(a, b, count))
#define _mm512_maskz_alignr_epi32(k, a, b, count) \
  simde_mm512_maskz_mov_epi32(k, _mm512_alignr_epi32(a, b, count))
#define _mm512_alignr_epi64(a, b, count) qelvaris_emulated_alignr<std::int64_t>(a, b, (count))
#define _mm512_mask_alignr_epi64(src, k, a, b, count) \
  simde_mm512_mask_mov_epi64(src, k, _mm512_alignr_epi64(a, b, count))
#define _mm512_maskz_alignr_epi64(k, a, b, count) \
  simde_mm512_maskz_mov_epi64(k, _mm512_alignr_epi64(a, b, count))

// The conversions, lane by lane: a cast converts as the instructions do under the default MXCSR
// (to nearest; the truncating ones toward zero), for every value the cast is defined for. The
// instructions' "integer indefinite" for a double out of range is not reproduced.
template <typename To, typename From, typename Result, typename Source>
static inline Result qelvaris_emulated_convert(Source a) {
  constexpr int lanes = static_cast<int>(sizeof(Source) / sizeof(From));
  static_assert(sizeof(Result) == lanes * sizeof(To));
  From in[lanes];
  To out[lanes];
  simde_memcpy(in, &a, sizeof in);
  for (int j = 0; j < lanes; ++j) {
    out[j] = static_cast<To>(in[j]);
  }
  Result r;
  simde_memcpy(&r, out, sizeof r);
  return r;
}

#undef _mm512_cvtepi64_pd
#undef _mm512_mask_cvtepi64_pd
#undef _mm512_maskz_cvtepi64_pd
#undef _mm512_cvtepu64_pd
#undef _mm512_cvtepi32_pd
#undef _mm512_mask_cvtepi32_pd
#undef _mm512_maskz_cvtepi32_pd
#undef _mm512_cvtepu32_pd
#undef _mm512_cvttpd_epi64
#undef _mm512_cvttpd_epu64
#undef _mm512_cvttpd_epi32
#undef _mm512_cvtsd_f64

#define _mm512_cvtepi64_pd(a) \
  (qelvaris_emulated_convert<double, std::int64_t, simde__m512d, simde__m512i>(a))
#define _mm512_mask_cvtepi64_pd(src, k, a) simde_mm512_mask_mov_pd(src, k, _mm512_cvtepi64_pd(a))
#define _mm512_maskz_cvtepi64_pd(k, a) simde_mm512_maskz_mov_pd(k, _mm512_cvtepi64_pd(a))
#define _mm512_cvtepu64_pd(a) \
  (qelvaris_emulated_convert<double, std::uint64_t, simde__m512d, simde__m512i>(a))
#define _mm512_cvtepi32_pd(a) \
  (qelvaris_emulated_convert<double, std::int32_t, simde__m512d, simde__m256i>(a))
#define _mm512_mask_cvtepi32_pd(src, k, a) simde_mm512_mask_mov_pd(src, k, _mm512_cvtepi32_pd(a))
#define _mm512_maskz_cvtepi32_pd(k, a) simde_mm512_maskz_mov_pd(k, _mm512_cvtepi32_pd(a))
#define _mm512_cvtepu32_pd(a) \
  (qelvaris_emulated_convert<double, std::uint32_t, simde__m512d, simde__m256i>(a))
#define _mm512_cvttpd_epi64(a) \
  (qelvaris_emulated_convert<std::int64_t, double, simde__m512i, simde__m512d>(a))
#define _mm512_cvttpd_epu64(a) \
  (qelvaris_emulated_convert<std::uint64_t, double, simde__m512i, simde__m512d>(a))
#define _mm512_cvttpd_epi32(a) \
  (qelvaris_emulated_convert<std::int32_t, double, simde__m256i, simde__m512d>(a))
#define _mm512_cvtsd_f64(a) (qelvaris_emulated_cvtsd_f64(a))

static inline double qelvaris_emulated_cvtsd_f64(simde__m512d a) {
  double lanes[8];
  simde_mm512_storeu_pd(lanes, a);
  return lanes[0];
}
