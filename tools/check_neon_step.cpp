// Holds the NEON kernel's own floating-point step, through its hook, to the bounds of
// pi/sweep/floating_step.h at every index of the largest count, at the base of its row in the
// kernel table (tests/support/compared_kernels.h): every value exact, the quotient the true one
// or one low only where d divides x, and zeros from x = 0 at index 0 and in the padding. The
// native suite does the same for the AVX-512 kernel (tests/unit/floating_step_test.cpp); the
// suite is not built for ARM64, so .ci/run runs this under qemu-user.
//
//   check_neon_step
//
// Prints how many steps were checked and the first wrong one; exit status 0 only if none is.
#include <cstdio>

#include "compared_kernels.h"
#include "floating_step_walk.h"
#include "testing/instruction_set_hooks.h"

namespace {

bool report(const char* what, const floating_walk_result& result) {
  std::printf("%s: %s, %llu steps checked%s%s\n", what,
              result.first_wrong.empty() ? "EXACT" : "WRONG",
              static_cast<unsigned long long>(result.steps_checked),
              result.first_wrong.empty() ? "" : "; first wrong at ", result.first_wrong.c_str());
  return result.first_wrong.empty() && result.steps_checked > 0;
}

}  // namespace

int main() {
  const kernel_row* const row = kernel_row_of("neon");
  if (row == nullptr) {
    std::fprintf(stderr, "check_neon_step: no row for neon in the kernel table\n");
    return 2;
  }
  const bool steps = report("every index of the largest count",
                            walk_floating_step<2>(neon_floating_step, row->groups.base));
  const bool padding = report("index 0 and the padding", walk_padding<2>(neon_floating_step));
  return steps && padding ? 0 : 1;
}
