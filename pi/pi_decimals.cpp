#include "pi_decimals.h"

#include "spigot_kernels.h"

std::string pi_decimals(std::uint64_t count) {
  return cpu_has_avx2() ? avx2_pi_decimals(count) : scalar_pi_decimals(count);
}
