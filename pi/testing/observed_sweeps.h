#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sweep/layout.h"

// The driver (driver/wavefront_driver.cpp) seen from the tests that compare the kernels'
// arithmetic sweep by sweep and hold its arrays to their bounds. Nothing in the program calls
// these.

// What one sweep left: the array's top, the doubled remainders 2 a[i] of indices 0 .. top
// (index 0's is the 2 a[0] that the driver keeps), whatever the sweep's encoding of its entries,
// and the groups its passes took out, one per lane.
struct sweep_outcome {
  std::uint64_t top;
  std::vector<std::uint64_t> doubled_remainders;
  std::vector<std::uint64_t> groups;
};

// wavefront_pi_decimals, calling after_sweep after each of its sweeps.
std::string wavefront_pi_decimals_observed(
    std::uint64_t count, const sweep_variant& sweep,
    const std::function<void(const sweep_outcome&)>& after_sweep);

// The length of the row_shifts array of a computation whose array starts with the top `top`:
// a byte for every row the lanes reach and row_shifts_bytes_past_rows more, or 0 for a sweep
// that reads no shifts (sweep/layout.h).
std::uint64_t row_shifts_size(std::uint64_t top, const sweep_variant& sweep);
