#include "dispatch/kernels.h"

#include <cstring>

#include "dispatch/cpu_features.h"
#include "dispatch/processor_family.h"
#include "driver/wavefront_driver.h"

namespace {

template <const sweep_variant& kernel>
std::string decimals_with(std::uint64_t count) {
  return wavefront_pi_decimals(count, kernel);
}

// Where an instruction set's file is not built for this processor family its sweep is empty
// (see sweep/layout.h); the table lists only the kernels whose sweep is built.
constexpr spigot_kernel every_kernel[] = {
    {"scalar", decimals_with<scalar_sweep>, runs_on_every_processor},
#if defined(QELVARIS_X86_64)
    // every x86-64 processor has SSE2
    {"sse2", decimals_with<sse2_sweep>, runs_on_every_processor},
    {"avx2", decimals_with<avx2_sweep>, cpu_has_avx2},
    {"avx512", decimals_with<avx512_sweep>, cpu_has_avx512},
#elif defined(QELVARIS_ARM64)
    // every ARMv8-A processor has Advanced SIMD
    {"neon", decimals_with<neon_sweep>, runs_on_every_processor},
#endif
};

const spigot_kernel& fastest_that_runs_here() {
  const spigot_kernel* chosen = &every_kernel[0];
  for (const spigot_kernel& kernel : every_kernel) {
    if (kernel.runs_here()) {
      chosen = &kernel;
    }
  }
  return *chosen;
}

}  // namespace

bool runs_on_every_processor() {
  return true;
}

std::span<const spigot_kernel> built_spigot_kernels() {
  return every_kernel;
}

const spigot_kernel* find_spigot_kernel(const char* name) {
  for (const spigot_kernel& kernel : every_kernel) {
    if (std::strcmp(kernel.name, name) == 0) {
      return &kernel;
    }
  }
  return nullptr;
}

// Chosen once: the processor does not change during a run.
const spigot_kernel& chosen_spigot_kernel() {
  static const spigot_kernel& chosen = fastest_that_runs_here();
  return chosen;
}

const char* chosen_kernel_name() {
  return chosen_spigot_kernel().name;
}
