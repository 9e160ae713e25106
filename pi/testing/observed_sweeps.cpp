/*
 * Runs the driver's computation with a callback that copies the array and the groups into a
 * sweep_outcome, turning either entry encoding into plain integers, and hands that to the caller's
 * observer.
 */
#include "testing/observed_sweeps.h"

#include "driver/wavefront_computation.h"

namespace {

// The doubled remainder of the entry at index i >= 1, in the sweep's encoding.
std::uint64_t doubled_remainder_at(spigot_arrays& arrays, const sweep_variant& sweep,
                                   std::uint64_t i) {
  // The sweep's entry_of, not the entry itself, decides which member is read below.
  const spigot_entry entry = entry_at(arrays, i);
  if (sweep.entry_of != floating_remainder_entry) {
    return entry.integer.doubled_remainder;
  }
  // An exact integer below 2^22.
  return static_cast<std::uint64_t>(entry.floating_doubled_remainder);
}

sweep_outcome outcome_of_sweep(spigot_arrays& arrays, const sweep_variant& sweep, std::uint64_t top,
                               std::uint32_t doubled_a0,
                               const std::uint64_t (&group_values)[most_wavefront_lanes]) {
  // Seeding element 0 here lets the loop start at 1 and keeps element i at index i: top = 3 gives
  // four elements.
  sweep_outcome outcome{top, {doubled_a0}, {}};
  for (std::uint64_t i = 1; i <= top; ++i) {
    outcome.doubled_remainders.push_back(doubled_remainder_at(arrays, sweep, i));
  }
  // The array has room for most_wavefront_lanes groups; only the first sweep.lanes are copied.
  outcome.group_values.assign(group_values, group_values + sweep.lanes);
  return outcome;
}

}  // namespace

std::string wavefront_pi_decimals_observed(
    std::uint64_t count, const sweep_variant& sweep,
    const std::function<void(const sweep_outcome&)>& after_sweep) {
  return computed_decimals(
      count, sweep,
      [&](spigot_arrays& arrays, std::uint64_t top, std::uint32_t doubled_a0,
          const std::uint64_t(&group_values)[most_wavefront_lanes]) {
        // The outcome owns copies, so an observer may keep one after later sweeps change the
        // array.
        after_sweep(outcome_of_sweep(arrays, sweep, top, doubled_a0, group_values));
      });
}
