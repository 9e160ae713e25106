#include "spigot_step.h"
#include "wavefront.h"

namespace {

// Rows 0 down to 1 - wavefront_lanes: lane g is at row 0 or above until it ends its pass at
// index 0, and skips the padding after it.
void sweep_rows_to_the_end(sweep_job& job, std::uint64_t (&carries)[wavefront_lanes]) {
  spigot_entry* const entries = job.entries;
  const std::uint64_t stride = job.stride;
  for (int row = 0; row > -wavefront_lanes; --row) {
    for (std::uint64_t column = wavefront_skew; column-- > 0;) {
      for (int g = -row; g < wavefront_lanes; ++g) {
        const auto lane_row = static_cast<std::uint64_t>(row + g);
        const std::uint64_t index = wavefront_skew * lane_row + column;
        spigot_entry& entry = entries[column * stride + lane_row];
        if (index == 0) {
          job.groups[g] = end_pass_at_index_zero(
              entry.doubled_remainder, spigot_base * entry.doubled_remainder + carries[g]);
        } else {
          carries[g] = doubled_spigot_step(entry.doubled_remainder, doubled_shift(index),
                                           entry.reciprocal, 2 * index + 1, carries[g]);
        }
      }
    }
  }
}

}  // namespace

// The portable sweep: the same lanes and steps as the AVX2 one, one lane at a time. The lanes
// of a time step are independent, so the processor overlaps their steps. Rows top_row down to
// 1 are the bulk of the work: there every lane is at an index of 4 or more and the shift is
// the row's.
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
  sweep_rows_to_the_end(job, carries);
}

const sweep_kernel scalar_kernel{scalar_sweep, true};
