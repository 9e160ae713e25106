// The AVX-512 kernel's hook for the tests (testing/instruction_set_hooks.h): its step, from the
// very code of instruction_sets/avx512_lanes.h, compiled for AVX-512 as the kernel is
// (pi/CMakeLists.txt). In the library qelvaris_pi_testing, which the program does not link.
#include "dispatch/processor_family.h"
#include "testing/instruction_set_hooks.h"

#if defined(QELVARIS_X86_64)

#include "instruction_sets/avx512_lanes.h"

// One vector's step with the tables that a sweep fills for its position, as the sweep runs it.
void avx512_floating_step(std::int64_t position, std::uint64_t column,
                          double (&doubled_remainders)[8], double (&doubled_carries)[8]) {
  position_tables tables;
  const std::int64_t block = position - (position % 8 + 8) % 8;  // the fill's multiple of 8
  fill_windows(tables, block);
  const std::uint64_t slot = ring_slot<ring_positions>(position);
  spigot_entry entries[lanes_per_vector];
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    entries[lane].floating_doubled_remainder = doubled_remainders[lane];
  }
  __m512d carry = _mm512_loadu_pd(doubled_carries);
  const avx512_lanes::row_constants row = avx512_lanes::row(tables, position, slot);
  if (position >= 1) {
    avx512_lanes::step<false>(carry, entries, tables, column, position, slot, row);
  } else {
    avx512_lanes::step<true>(carry, entries, tables, column, position, slot, row);
  }
  _mm512_storeu_pd(doubled_carries, carry);
  for (int lane = 0; lane < lanes_per_vector; ++lane) {
    doubled_remainders[lane] = entries[lane].floating_doubled_remainder;
  }
}

#else

// Not x86-64: the kernel is not built (dispatch/kernels.cpp leaves it out).
void avx512_floating_step(std::int64_t, std::uint64_t, double (&)[8], double (&)[8]) {
  // never called here
}

#endif
