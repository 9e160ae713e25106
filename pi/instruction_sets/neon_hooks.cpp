// The NEON kernel's hook for tools/check_neon_reciprocals (testing/instruction_set_hooks.h): its
// reciprocals, from the very code of instruction_sets/neon_lanes.h. In the library
// qelvaris_pi_testing, which the program does not link. Built on ARM64 only.
#include "dispatch/processor_family.h"
#include "testing/instruction_set_hooks.h"

#if defined(QELVARIS_ARM64)

#include "instruction_sets/neon_lanes.h"

void neon_reciprocals(const double (&doubled_divisors)[2], double (&reciprocals)[2]) {
  vst1q_f64(reciprocals, correctly_rounded_reciprocals(vld1q_f64(doubled_divisors)));
}

#endif
