#include "wavefront_spigot.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "digit_release.h"
#include "reciprocal.h"
#include "spigot_plan.h"
#include "spigot_step.h"

static_assert(spigot_base == group_base);
static_assert(spigot_reciprocal_bits == reciprocal_bits);

namespace {

constexpr std::uint64_t skew = wavefront_skew;
constexpr std::uint64_t lanes = wavefront_lanes;

// The array of entries in the residue-class layout of wavefront.h, and the shift of each row.
// Indices up to top + 3 + (lanes - 1) * skew exist: a sweep starts at the end of the top's
// row, and above the array's top the lanes of its first time steps read zeros and write zeros
// (x = 0 gives q = 0 and r = 0).
struct spigot_arrays {
  std::uint64_t stride;
  std::vector<spigot_entry> entries;
  std::vector<std::uint8_t> row_shifts;
};

spigot_entry& entry_at(spigot_arrays& arrays, std::uint64_t i) {
  return arrays.entries[i % skew * arrays.stride + i / skew];
}

spigot_arrays make_spigot_arrays(std::uint64_t top, bool with_reciprocals) {
  spigot_arrays arrays;
  arrays.stride = top / skew + lanes + 1;
  arrays.entries.assign(arrays.stride * skew, spigot_entry{0, 0});
  arrays.row_shifts.assign(arrays.stride + 4, 0);  // 4 more: see wavefront.h
  if (with_reciprocals) {
    for (std::uint64_t i = 1; i < arrays.stride * skew; ++i) {
      entry_at(arrays, i).reciprocal = lazy_reciprocal_for_table(2 * i + 1);  // below 2^32
    }
  }
  for (std::uint64_t i = 0; i <= top; ++i) {
    entry_at(arrays, i).doubled_remainder = 2 * 2;  // every a[i] starts at 2
  }
  for (std::uint64_t r = 1; r < arrays.row_shifts.size(); ++r) {
    arrays.row_shifts[r] = static_cast<std::uint8_t>(doubled_shift(skew * r));
  }
  return arrays;
}

// The reciprocals of the indices below those a sweep reaches, for the lanes' ragged low end:
// read from here whichever sweep ran (one of them leaves none in the entries).
struct low_reciprocals {
  std::uint32_t of_index[lanes * skew];
};

low_reciprocals make_low_reciprocals() {
  low_reciprocals low{};
  for (std::uint64_t i = 1; i < lanes * skew; ++i) {
    low.of_index[i] = lazy_reciprocal_for_table(2 * i + 1);
  }
  return low;
}

// Index 0 has radix 1: its x is the integer part of 10^8 times the array's value. The group
// x div 10^8 leaves the array, and x mod 10^8 stays as a[0].
std::uint64_t take_group_at_index_zero(spigot_arrays& arrays, std::uint64_t doubled_carry) {
  std::uint32_t& doubled_a0 = entry_at(arrays, 0).doubled_remainder;
  const std::uint64_t x = (spigot_base * doubled_a0 + doubled_carry) / 2;  // both terms even
  doubled_a0 = static_cast<std::uint32_t>(2 * (x % spigot_base));          // below 2 * 10^8
  return x / spigot_base;
}

// Runs one sweep over the whole array (see sweep_job), starting at the end of the top's row;
// the lanes' carries are left in job.carries.
void run_sweep(spigot_arrays& arrays, std::uint64_t top, sweep_function sweep, sweep_job& job) {
  job.entries = arrays.entries.data();
  job.stride = arrays.stride;
  job.top_row = top / skew;
  job.row_shifts = arrays.row_shifts.data();
  sweep(job);
}

// The ragged low end of a sweep: lane g still has indices g * skew + 3 down to 0 to do, and
// needs lane g - 1 to have finished them first, so the lanes finish one after another.
void finish_lanes(spigot_arrays& arrays, const low_reciprocals& low,
                  const std::uint64_t (&carries)[lanes], group_release& release) {
  for (std::uint64_t g = 0; g < lanes && !release_complete(release); ++g) {
    std::uint64_t carry = carries[g];
    for (std::uint64_t i = g * skew + 3; i >= 1; --i) {
      carry = doubled_spigot_step(entry_at(arrays, i).doubled_remainder, doubled_shift(i),
                                  low.of_index[i], 2 * i + 1, carry);
    }
    take_group(release, take_group_at_index_zero(arrays, carry));
  }
}

// Zeroes the remainders above new_top (see spigot_plan.h for why they no longer matter).
void cut_top(spigot_arrays& arrays, std::uint64_t old_top, std::uint64_t new_top) {
  for (std::uint64_t i = new_top + 1; i <= old_top; ++i) {
    entry_at(arrays, i).doubled_remainder = 0;
  }
}

}  // namespace

std::string wavefront_pi_decimals(std::uint64_t count, const sweep_kernel& kernel) {
  std::uint64_t top = top_after_passes(count, 0);
  spigot_arrays arrays = make_spigot_arrays(top, kernel.reads_entry_reciprocals);
  const low_reciprocals low = make_low_reciprocals();
  group_release release = start_release(count);
  sweep_job job{};
  for (std::uint64_t passes = 0; !release_complete(release); passes += lanes) {
    const std::uint64_t new_top = std::min(top, top_after_passes(count, passes));
    cut_top(arrays, top, new_top);
    top = new_top;
    run_sweep(arrays, top, kernel.sweep, job);
    finish_lanes(arrays, low, job.carries, release);
  }
  return released_decimals(std::move(release));
}
