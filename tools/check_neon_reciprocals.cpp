// Checks that the NEON kernel computes its reciprocals as fl(1 / D), the correctly rounded
// double, for every doubled divisor D = 2(2i + 1) below 2^22, which covers every index of the
// largest count (below 2^19) with room to spare. pi/instruction_sets/neon_lanes.h computes them
// without a division and says why its step needs exactly these; this check is what shows that the
// Newton steps and the correction end there for every such D. ARM64 only: .ci/run runs it under
// qemu-user.
//
//   check_neon_reciprocals
//
// Prints how many divisors were checked, and each one that differs (the first ten); exit status
// 0 only if none does.
#include <cstdint>
#include <cstdio>

#include "testing/instruction_set_hooks.h"

int main() {
  constexpr std::uint64_t limit = std::uint64_t{1} << 22;
  std::uint64_t checked = 0;
  std::uint64_t wrong = 0;
  for (std::uint64_t d = 2; d < limit; d += 8) {  // two D at a time: d and d + 4
    const double divisors[2] = {static_cast<double>(d), static_cast<double>(d + 4)};
    double reciprocals[2];
    neon_reciprocals(divisors, reciprocals);
    for (int lane = 0; lane < 2; ++lane) {
      const double want = 1.0 / divisors[lane];  // correctly rounded: IEEE division
      ++checked;
      if (reciprocals[lane] != want) {
        if (++wrong <= 10) {
          std::printf("D = %.0f: %a, but 1 / D is %a\n", divisors[lane], reciprocals[lane], want);
        }
      }
    }
  }
  std::printf("%s: %llu of %llu doubled divisors below 2^22 with a reciprocal other than 1.0 / D\n",
              wrong == 0 ? "ALL EXACT" : "NOT EXACT", static_cast<unsigned long long>(wrong),
              static_cast<unsigned long long>(checked));
  return wrong == 0 ? 0 : 1;
}
