#include "pi_decimals.h"

#include "cpu_features.h"
#include "spigot_kernels.h"

namespace {

struct kernel_choice {
  const char* name;
  std::string (*compute)(std::uint64_t count);
};

// The one place that picks a kernel: the fastest that the processor and the operating system
// allow.
kernel_choice chosen_kernel() {
  if (cpu_has_avx2()) {
    return {"avx2", avx2_pi_decimals};
  }
  return {"scalar", scalar_pi_decimals};
}

}  // namespace

std::string pi_decimals(std::uint64_t count) {
  return chosen_kernel().compute(count);
}

const char* chosen_kernel_name() {
  return chosen_kernel().name;
}
