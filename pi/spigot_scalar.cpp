#include "spigot_step.h"
#include "wavefront.h"

// The portable sweep: the same lanes and steps as the AVX2 one, one lane at a time. The lanes
// of a time step are independent, so the processor overlaps their steps.
void scalar_sweep(sweep_job& job) {
  // Local copies: the stores through `entries` could otherwise alias the job's fields and
  // force them to be reloaded at every step.
  spigot_entry* const entries = job.entries;
  const std::uint64_t stride = job.stride;
  const std::uint8_t* const row_shifts = job.row_shifts;
  std::uint64_t carries[wavefront_lanes] = {};
  for (std::uint64_t row = job.top_row; row >= 1; --row) {
    for (std::uint64_t column = wavefront_skew; column-- > 0;) {
      spigot_entry* const lane0_entry = entries + column * stride + row;
      for (int g = 0; g < wavefront_lanes; ++g) {
        const std::uint64_t lane_row = row + static_cast<std::uint64_t>(g);
        const std::uint64_t index = wavefront_skew * lane_row + column;
        spigot_entry& entry = lane0_entry[g];
        carries[g] = doubled_spigot_step(entry.doubled_remainder, row_shifts[lane_row],
                                         entry.reciprocal, 2 * index + 1, carries[g]);
      }
    }
  }
  for (int g = 0; g < wavefront_lanes; ++g) {
    job.carries[g] = carries[g];
  }
}

const sweep_kernel scalar_kernel{scalar_sweep, true};
