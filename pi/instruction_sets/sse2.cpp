// The SSE2 kernel: the sweep of sweep/wavefront_sweep.h with the lane operations of
// instruction_sets/sse2_lanes.h. Every x86-64 processor has SSE2, so this file is compiled with
// the baseline flags, like the portable code; it is the kernel of the x86-64 processors without
// AVX2.
#include "instruction_sets/sse2.h"

#include "dispatch/processor_family.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

std::uint64_t sse2_reciprocal_for_shift(std::uint64_t divisor, std::uint64_t doubled_shift) {
  return (std::uint64_t{1} << (32 + doubled_shift)) / divisor;
}

#if defined(QELVARIS_X86_64)

#include "instruction_sets/sse2_lanes.h"

namespace {

void sweep_with_sse2(sweep_job& job) {
  wavefront_sweep<sse2_lanes>(job);
}

}  // namespace

const sweep_variant sse2_sweep = sweep_variant_of<sse2_lanes>(sweep_with_sse2, remainder_entry);

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out). 32-bit x86 may lack
// SSE2, and the kernel's 64-bit lanes are x86-64's anyway.
const sweep_variant sse2_sweep{};

#endif
