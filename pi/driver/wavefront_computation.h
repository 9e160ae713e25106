#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/array_plan.h"
#include "driver/group_release.h"
#include "driver/wavefront_driver.h"
#include "sweep/integer_step.h"
#include "sweep/layout.h"

// The computation of wavefront_pi_decimals (driver/wavefront_driver.h), for the two files that
// run it: driver/wavefront_driver.cpp, the program's, and testing/observed_sweeps.cpp, which looks
// at the array after every sweep for the tests. It is a template on what runs after a sweep, in
// an unnamed namespace, so that each of them compiles its own copy and the program's holds
// nothing of that look.

namespace {

constexpr std::uint64_t skew = wavefront_skew;

// The array of entries in the residue-class layout of sweep/layout.h, and the shift of each row.
// Indices up to top + 3 + (lanes - 1) * skew exist: a sweep starts at the end of the top's
// row, and above the array's top the lanes of its first time steps read zeros and write zeros
// (x = 0 gives q = 0 and r = 0). Each residue class starts with `lanes` positions of padding.
struct spigot_arrays {
  std::uint64_t padding;
  std::uint64_t stride;
  std::vector<spigot_entry> entries;
  std::vector<std::uint8_t> row_shifts;
};

spigot_entry* index_zero(spigot_arrays& arrays) {
  return arrays.entries.data() + arrays.padding;
}

spigot_entry& entry_at(spigot_arrays& arrays, std::uint64_t i) {
  return index_zero(arrays)[i % skew * arrays.stride + i / skew];
}

// Rows 0 .. top / skew + lanes: the top's row and the rows above it that the lanes of a sweep's
// first time steps reach, and one more.
std::uint64_t rows_of_array(std::uint64_t top, const sweep_variant& sweep) {
  return top / skew + static_cast<std::uint64_t>(sweep.lanes) + 1;
}

// Every a[i] starts at 2 up to the top and at 0 above it; a[0] is not in the array, the driver
// keeps it (computed_decimals' doubled_a0), and index 0's entry stays 0 (sweep/layout.h).
spigot_arrays make_spigot_arrays(std::uint64_t top, const sweep_variant& sweep) {
  spigot_arrays arrays;
  const auto lanes = static_cast<std::uint64_t>(sweep.lanes);
  const std::uint64_t rows = rows_of_array(top, sweep);
  arrays.padding = lanes;
  arrays.stride = arrays.padding + rows;
  arrays.entries.assign(arrays.stride * skew, spigot_entry{});
  arrays.row_shifts.assign(row_shifts_size(top, sweep), 0);
  for (std::uint64_t i = 1; i < rows * skew; ++i) {
    entry_at(arrays, i) = sweep.entry_of(i, i <= top ? 2 * 2 : 0);
  }
  for (std::uint64_t r = 1; r < arrays.row_shifts.size(); ++r) {
    arrays.row_shifts[r] = static_cast<std::uint8_t>(doubled_shift(skew * r));
  }
  return arrays;
}

// Index 0 of a pass: x = B * a[0] + C / 2, with the radix 1 of index 0 and the kernel's base B
// (10^8 or 10^9, sweep/numbers.h), is the integer part of B times the array's value. The group
// x div B leaves the array, and x mod B stays as a[0] for the next pass. In the doubled form of
// sweep/integer_step.h, X = B * A + C with A = 2 a[0] <= 2 (B - 1) < 2^32 (so A fits its 32 bits)
// and the lane's doubled carry term C < 10^9 at base 10^8, < 6 * 10^9 at base 10^9 (sweep_job in
// sweep/layout.h, with the tests that hold it): both terms are even, and
// X < 2 * 10^18 + 6 * 10^9 < 2^61 fits 64 bits.
std::uint64_t end_pass_at_index_zero(std::uint32_t& doubled_a0, std::uint64_t doubled_carry,
                                     std::uint64_t base) {
  const std::uint64_t x = (base * doubled_a0 + doubled_carry) / 2;
  doubled_a0 = static_cast<std::uint32_t>(2 * (x % base));  // below 2B < 2^32
  return x / base;
}

// Runs one sweep over the whole array (see sweep_job), starting at the end of the top's row,
// and then index 0 of its lanes' passes in their order (sweep/layout.h): the lanes' groups are
// left in `group_values`, and a[0] after the last of them in doubled_a0.
void run_sweep(spigot_arrays& arrays, std::uint64_t top, const sweep_variant& sweep,
               std::uint32_t& doubled_a0, std::uint64_t (&group_values)[most_wavefront_lanes]) {
  sweep_job job{};
  job.entries = index_zero(arrays);
  job.stride = arrays.stride;
  job.top_row = top / skew;
  job.row_shifts = arrays.row_shifts.data();
  sweep.run(job);
  for (int lane = 0; lane < sweep.lanes; ++lane) {
    group_values[lane] =
        end_pass_at_index_zero(doubled_a0, job.doubled_carries_into_zero[lane], sweep.groups.base);
  }
}

// Zeroes the remainders above new_top (see driver/array_plan.h for why they no longer matter).
void cut_top(spigot_arrays& arrays, const sweep_variant& sweep, std::uint64_t old_top,
             std::uint64_t new_top) {
  for (std::uint64_t i = new_top + 1; i <= old_top; ++i) {
    entry_at(arrays, i) = sweep.entry_of(i, 0);
  }
}

// Pi's first `count` decimals with `sweep`, calling after_sweep(arrays, top, doubled_a0, groups)
// after each sweep, with the arrays, their top, a[0] and the lanes' groups that it left.
template <class AfterSweep>
std::string computed_decimals(std::uint64_t count, const sweep_variant& sweep,
                              AfterSweep after_sweep) {
  std::uint64_t top = top_after_passes(count, 0, sweep.groups);
  spigot_arrays arrays = make_spigot_arrays(top, sweep);
  group_release release = start_release(count, sweep.groups);
  std::uint32_t doubled_a0 = 2 * 2;
  std::uint64_t group_values[most_wavefront_lanes] = {};
  const auto lanes = static_cast<std::uint64_t>(sweep.lanes);
  for (std::uint64_t passes = 0; !release_complete(release); passes += lanes) {
    const std::uint64_t new_top = std::min(top, top_after_passes(count, passes, sweep.groups));
    cut_top(arrays, sweep, top, new_top);
    top = new_top;
    run_sweep(arrays, top, sweep, doubled_a0, group_values);
    after_sweep(arrays, top, doubled_a0, group_values);
    for (std::uint64_t g = 0; g < lanes && !release_complete(release); ++g) {
      take_group(release, group_values[g]);
    }
  }
  return released_decimals(std::move(release));
}

}  // namespace
