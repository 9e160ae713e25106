// The SSE2 kernel's hook for the tests (testing/instruction_set_hooks.h): its fill's reciprocals,
// from the very code of instruction_sets/sse2_lanes.h. SSE2 is x86-64's baseline, so this file,
// like the kernel's, needs no flags of its own. In the library qelvaris_pi_testing, which the
// program does not link.
#include "dispatch/processor_family.h"
#include "testing/instruction_set_hooks.h"

#if defined(QELVARIS_X86_64)

#include "instruction_sets/sse2_lanes.h"

void sse2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[2],
                           const std::uint64_t (&divisors)[2], std::uint64_t (&reciprocals)[2]) {
  store2(reciprocals, lazy_reciprocals2(reciprocal_numerators(doubled_shifts[0], doubled_shifts[1]),
                                        _mm_set_pd(static_cast<double>(divisors[1]),
                                                   static_cast<double>(divisors[0]))));
}

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out).
void sse2_lazy_reciprocals(const std::uint64_t (&)[2], const std::uint64_t (&)[2],
                           std::uint64_t (&reciprocals)[2]) {
  reciprocals[0] = reciprocals[1] = 0;  // never called here
}

#endif
