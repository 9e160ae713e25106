#include "dispatch/kernels.h"

#include <cstring>

#include "dispatch/cpu_features.h"
#include "dispatch/processor_family.h"
#include "driver/wavefront_driver.h"

namespace {

template <const sweep_variant& sweep>
std::string decimals_with(std::uint64_t count) {
  return wavefront_pi_decimals(count, sweep);
}

// An entry whose decimals are its sweep's: the sweep is named once, so the entry that runs it and
// the one that the tests read cannot part.
template <const sweep_variant& sweep>
constexpr spigot_kernel kernel_of(const char* name, bool (*runs_here)()) {
  return {name, decimals_with<sweep>, runs_here, &sweep};
}

// Where an instruction set's file is not built for this processor family its sweep is empty
// (see sweep/layout.h); the table lists only the kernels whose sweep is built.
constexpr spigot_kernel every_kernel[] = {
    kernel_of<scalar_sweep>("scalar", runs_on_every_processor),
#if defined(QELVARIS_X86_64)
    // every x86-64 processor has SSE2
    kernel_of<sse2_sweep>("sse2", runs_on_every_processor),
    kernel_of<avx2_sweep>("avx2", cpu_has_avx2),
    kernel_of<avx512_sweep>("avx512", cpu_has_avx512),
#elif defined(QELVARIS_ARM64)
    // every ARMv8-A processor has Advanced SIMD
    kernel_of<neon_sweep>("neon", runs_on_every_processor),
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
