// The ARM64 kernel: the sweep of sweep/wavefront_sweep.h with the lane operations of
// instruction_sets/neon_lanes.h. Every ARMv8-A processor has Advanced SIMD with double-precision
// lanes, so this file needs no compiler flag of its own and the kernel no dispatch.
#include "dispatch/processor_family.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

#if defined(QELVARIS_ARM64)

#include "instruction_sets/neon_lanes.h"

namespace {

void sweep_with_neon(sweep_job& job) {
  wavefront_sweep<neon_lanes>(job);
}

}  // namespace

const sweep_variant neon_sweep =
    sweep_variant_of<neon_lanes>(sweep_with_neon, floating_remainder_entry);

#else

// Not ARM64: the kernel is not built (dispatch/kernels.cpp leaves it out).
const sweep_variant neon_sweep{};

#endif
