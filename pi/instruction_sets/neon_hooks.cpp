// The NEON kernel's hooks for tools/check_neon_reciprocals and tools/check_neon_step
// (testing/instruction_set_hooks.h): its reciprocals and its step, from the very code of
// instruction_sets/neon_lanes.h. In the library qelvaris_pi_testing, which the program does not
// link. Built on ARM64 only.
#include "dispatch/processor_family.h"
#include "testing/instruction_set_hooks.h"

#if defined(QELVARIS_ARM64)

#include "instruction_sets/neon_lanes.h"

void neon_reciprocals(const double (&doubled_divisors)[2], double (&reciprocals)[2]) {
  vst1q_f64(reciprocals, correctly_rounded_reciprocals(vld1q_f64(doubled_divisors)));
}

// One vector's step with the tables that a sweep fills for its two positions, as the sweep runs
// it.
void neon_floating_step(std::int64_t position, std::uint64_t column,
                        double (&doubled_remainders)[2], double (&doubled_carries)[2]) {
  position_tables tables;
  const std::int64_t first = position - (position % fill_width + fill_width) % fill_width;
  neon_lanes::fill(tables, nullptr, first);
  neon_lanes::fill(tables, nullptr, first + fill_width);  // position + 1 may lie in the next fill
  const std::uint64_t slot = ring_slot<ring_positions>(position);
  spigot_entry entries[lanes_per_vector];
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    entries[lane].floating_doubled_remainder = doubled_remainders[lane];
  }
  float64x2_t carry = vld1q_f64(doubled_carries);
  if (position >= 1) {
    neon_lanes::step<false>(carry, entries, tables, column, position, slot, {});
  } else {
    neon_lanes::step<true>(carry, entries, tables, column, position, slot, {});
  }
  vst1q_f64(doubled_carries, carry);
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    doubled_remainders[lane] = entries[lane].floating_doubled_remainder;
  }
}

#endif
