// The AVX-512 kernel: the sweep of sweep/wavefront_sweep.h with the lane operations of
// instruction_sets/avx512_lanes.h. This file is compiled for AVX-512 (on x86-64:
// pi/CMakeLists.txt); it includes nothing but the data headers, the sweep template, its lane
// operations and the intrinsics, so no AVX-512 code can leak into functions the portable code
// links (tests/unit/instruction_set_symbols.cmake checks that).
#include "dispatch/processor_family.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

#if defined(QELVARIS_X86_64)

#include "instruction_sets/avx512_lanes.h"

namespace {

void sweep_with_avx512(sweep_job& job) {
  wavefront_sweep<avx512_lanes>(job);
}

}  // namespace

const sweep_variant avx512_sweep =
    sweep_variant_of<avx512_lanes>(sweep_with_avx512, floating_remainder_entry);

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out).
const sweep_variant avx512_sweep{};

#endif
