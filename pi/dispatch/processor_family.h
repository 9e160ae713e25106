#pragma once

// Which processor family this build is for: the one place that reads the compiler's macros for
// it, so that every file fences its instruction set's code with the same test. At most one of
// QELVARIS_X86_64 and QELVARIS_ARM64 is defined; QELVARIS_X86 is defined on 32-bit x86 as well.
//
// - QELVARIS_X86_64: x86-64, where SSE2 is in every processor and the AVX2 and AVX-512 files
//   are compiled for their instruction sets (pi/CMakeLists.txt); the sse2, avx2 and avx512
//   kernels are built.
// - QELVARIS_ARM64: 64-bit ARM, where Advanced SIMD is in every processor; the neon kernel is
//   built.
// - QELVARIS_X86: any x86, 32-bit too, where CPUID can be asked (pi/dispatch/cpu_features.cpp).
//   A 32-bit build has no vector kernel: SSE2 is not in its baseline, and its doubles may be
//   computed in the x87's wider registers, which the floating-point step rules out
//   (sweep/floating_step.h).
// Everywhere else, 32-bit x86 included, the scalar kernel computes every decimal.
//
// Macros, not constants: the fences must also keep out each instruction set's intrinsics
// header, which exists only on its processor family.

#if defined(__x86_64__) || defined(_M_X64)
#define QELVARIS_X86_64 1
#elif defined(__aarch64__) || defined(_M_ARM64)
#define QELVARIS_ARM64 1
#endif

#if defined(QELVARIS_X86_64) || defined(__i386__) || defined(_M_IX86)
#define QELVARIS_X86 1
#endif
