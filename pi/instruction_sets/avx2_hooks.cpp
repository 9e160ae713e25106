// The AVX2 kernel's hook for the tests (testing/instruction_set_hooks.h): its fill's reciprocals,
// from the very code of instruction_sets/avx2_lanes.h, compiled for AVX2 as the kernel is
// (pi/CMakeLists.txt). In the library qelvaris_pi_testing, which the program does not link.
#include "dispatch/processor_family.h"
#include "testing/instruction_set_hooks.h"

#if defined(QELVARIS_X86_64)

#include "instruction_sets/avx2_lanes.h"

void avx2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[4],
                           const std::uint64_t (&divisors)[4], std::uint64_t (&reciprocals)[4]) {
  const __m256d real_divisors =
      _mm256_set_pd(static_cast<double>(divisors[3]), static_cast<double>(divisors[2]),
                    static_cast<double>(divisors[1]), static_cast<double>(divisors[0]));
  store4(reciprocals,
         lazy_reciprocals4(reciprocal_numerators(load4(doubled_shifts)), real_divisors));
}

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out).
void avx2_lazy_reciprocals(const std::uint64_t (&)[4], const std::uint64_t (&)[4],
                           std::uint64_t (&reciprocals)[4]) {
  reciprocals[0] = reciprocals[1] = reciprocals[2] = reciprocals[3] = 0;  // never called here
}

#endif
