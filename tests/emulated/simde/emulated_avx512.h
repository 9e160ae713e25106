#pragma once

#include <cstdint>

#include "sweep/layout.h"

// What the objects compiled for AVX2 and FMA with SIMDe in place of AVX-512 give the tests
// (tests/CMakeLists.txt builds them; shim/immintrin.h is the shim). Call any of it only where
// emulated_avx512_runs_here() of the test says so: those objects use AVX2 and FMA throughout.

// The AVX-512 kernel's sweep, pi/instruction_sets/avx512.cpp compiled unchanged but for its
// name, so that it links beside the native avx512_sweep.
extern const sweep_variant avx512_emulated_sweep;

// The shim's intrinsics as the emulated objects compile them (shim_probes.cpp), for
// simde_shim_test.cpp to hold to the instructions' definitions.

// _mm512_mask_roundscale_pd(v, 0xFF, v, imm8) of eight doubles, for the immediates that the
// probe names: the kernel's floor (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), the same without
// _MM_FROUND_NO_EXC, and a floor to halves ((1 << 4) | _MM_FROUND_TO_NEG_INF).
enum class roundscale_probe { floor_without_exceptions, floor, floor_to_halves };
void emulated_roundscale8(roundscale_probe probe, const double (&in)[8], double (&out)[8]);

// _mm512_mask_alignr_epi64(src, mask, above, block, count), count 0 .. 7.
void emulated_mask_alignr_epi64(const std::int64_t (&src)[8], std::uint8_t mask,
                                const std::int64_t (&above)[8], const std::int64_t (&block)[8],
                                int count, std::int64_t (&out)[8]);

// Intrinsics that a kernel may use to make its row constants, beyond those that
// pi/instruction_sets/avx512.cpp uses today, applied to the lanes p + 64j, j = 0 .. 7.
struct row_constant_probes {
  double from_int64[8];         // _mm512_cvtepi64_pd(_mm512_add_epi64(set1_epi64(p), 64j))
  double from_int32[8];         // _mm512_cvtepi32_pd of the same lanes as 32-bit integers
  double masked[8];             // _mm512_maskz_cvtepi64_pd(0x0F, ...): lanes 0 .. 3 alone
  double from_uint64[8];        // _mm512_cvtepu64_pd of the lanes plus 2^63
  double reversed[8];           // _mm512_permutexvar_pd: lane 7 - j
  std::int64_t truncated[8];    // _mm512_cvttpd_epi64 of (p + 64j) + 0.75
  std::int32_t truncated32[8];  // _mm512_cvttpd_epi32 of the same
  double doubled_plus_2[8];     // _mm512_fmadd_pd(v, set1_pd(2), set1_pd(2))
  double first;                 // _mm512_cvtsd_f64: lane 0
};
void emulated_row_constants(std::int32_t p, row_constant_probes& out);
