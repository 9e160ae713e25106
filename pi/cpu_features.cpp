#include "cpu_features.h"

// Temporary: replaced by the detection that reads CPUID and XCR0 itself.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))

bool cpu_has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

bool cpu_has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
}

#else

bool cpu_has_avx2() {
  return false;
}

bool cpu_has_avx512() {
  return false;
}

#endif
