/*
 * Both functions run one shared driver, differing only in the kernel passed.
 */
#include "spigot_kernels.h"

#include "wavefront_spigot.h"

std::string scalar_pi_decimals(std::uint64_t count) {
  return wavefront_pi_decimals(count, scalar_kernel);
}

std::string avx2_pi_decimals(std::uint64_t count) {
  // No processor check happens here; callers make it.
  return wavefront_pi_decimals(count, avx2_kernel);
}
