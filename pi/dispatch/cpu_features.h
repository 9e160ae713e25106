#pragma once

#include <cstdint>

// What this processor offers the kernels, and what the operating system lets them use: a vector
// instruction set is usable only where the processor has it and the operating system saves its
// registers on every switch between threads. Without that consent the processor refuses the
// instructions (an illegal instruction, SIGILL), even though CPUID lists them.
// All are false on processors that are not x86.

// AVX2 and the YMM registers' state.
bool cpu_has_avx2();

// FMA (the fused multiply-adds of FMA3) and the YMM registers' state. No kernel of the program
// needs it alone; the tests' emulated AVX-512 kernel, compiled for AVX2 and FMA, does.
bool cpu_has_fma();

// AVX-512 Foundation (all that the AVX-512 kernel uses), everything that cpu_has_avx2 needs (the
// compiler may use AVX2 in code built for AVX-512), and the state of the opmask and ZMM
// registers.
bool cpu_has_avx512();

// The words of CPUID and XGETBV that the answers above are made of, as read on an x86 processor.
struct x86_feature_words {
  std::uint32_t leaf1_ecx;  // CPUID leaf 1, ECX: AVX (bit 28), OSXSAVE (bit 27), FMA (bit 12)
  std::uint32_t leaf7_ebx;  // CPUID leaf 7 subleaf 0, EBX; 0 where the processor has no leaf 7
  std::uint64_t xcr0;       // XGETBV(0): the register states the operating system saves; read
                            // only where OSXSAVE is set (XGETBV faults elsewhere), else 0
};

struct x86_features {
  bool avx2;
  bool fma;
  bool avx512;
};

// The words as this processor gives them; all 0 on a processor that is not x86.
x86_feature_words read_x86_feature_words();

// The decision alone, from the raw words; every bit is read from `words` and nothing from the
// processor, so that it can be checked on any machine.
x86_features x86_features_from(const x86_feature_words& words);
