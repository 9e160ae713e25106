#include "spigot_kernels.h"

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))

#include <intrin.h>

// AVX2 needs the CPUID bit (leaf 7, EBX bit 5) and an operating system that saves the YMM
// registers: OSXSAVE and AVX set (leaf 1, ECX bits 27 and 28) and XCR0 bits 1 and 2 set.
bool cpu_has_avx2() {
  int info[4];
  __cpuid(info, 0);
  if (info[0] < 7) {
    return false;
  }
  __cpuid(info, 1);
  const int osxsave_and_avx = (1 << 27) | (1 << 28);
  if ((info[2] & osxsave_and_avx) != osxsave_and_avx || (_xgetbv(0) & 6) != 6) {
    return false;
  }
  __cpuidex(info, 7, 0);
  return (info[1] & (1 << 5)) != 0;
}

#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))

// The compiler's check covers the operating system's support as well.
bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#else

bool cpu_has_avx2() {
  return false;
}

#endif
