#pragma once

// True when the processor has AVX2 and the operating system saves the AVX registers.
bool cpu_has_avx2();

// True when the processor has AVX-512F, DQ and VL besides AVX2, and the operating system saves
// the AVX-512 registers too.
bool cpu_has_avx512();
