#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sweep/layout.h"

// The driver seen from the tests that compare the kernels' arithmetic sweep by sweep and hold
// its arrays to their bounds. Defined in testing/observed_sweeps.cpp, in the library
// qelvaris_pi_testing, which the program does not link: it runs the driver's computation
// (driver/wavefront_computation.h) with a look at the array after every sweep.

// What one sweep left: the array's top, the doubled remainders 2 a[i] of indices 0 .. top
// (index 0's is the 2 a[0] that the driver keeps), whatever the sweep's encoding of its entries,
// and the groups its passes took out, one per lane.
struct sweep_outcome {
  std::uint64_t top;
  std::vector<std::uint64_t> doubled_remainders;
  std::vector<std::uint64_t> group_values;
};

// wavefront_pi_decimals, calling after_sweep after each of its sweeps.
std::string wavefront_pi_decimals_observed(
    std::uint64_t count, const sweep_variant& sweep,
    const std::function<void(const sweep_outcome&)>& after_sweep);
