#include "spigot_step.h"
#include "wavefront.h"

// The portable sweep: the same lanes and steps as the AVX2 one, one lane at a time. The lanes
// of a time step are independent, so the processor overlaps their steps.
void scalar_sweep(const sweep_job& job) {
  // Local copies: the stores through `a` could otherwise alias the job's fields and force
  // them to be reloaded at every step.
  std::uint64_t* const a = job.doubled_remainders;
  const std::uint64_t* const m = job.reciprocals;
  const std::uint64_t* const shift = job.shifts;
  const std::uint64_t* const d = job.divisors;
  const std::uint64_t stride = job.stride;
  const std::uint64_t top = job.top;
  std::uint64_t carries[wavefront_lanes] = {};
  for (std::uint64_t t = 0; t < top; ++t) {
    const std::uint64_t lane0_index = top - t;
    const std::uint64_t base = lane0_index % wavefront_skew * stride + lane0_index / wavefront_skew;
    for (int g = 0; g < wavefront_lanes; ++g) {
      const std::uint64_t p = base + static_cast<std::uint64_t>(g);
      carries[g] = doubled_spigot_step(a[p], m[p], shift[p], d[p], carries[g]);
    }
  }
  for (int g = 0; g < wavefront_lanes; ++g) {
    job.carries[g] = carries[g];
  }
}
