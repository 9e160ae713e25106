/*
 * Runs the shared computation template with an empty hook, and sizes its table of row shifts.
 */
#include "driver/wavefront_driver.h"

#include "driver/wavefront_computation.h"

std::uint64_t row_shifts_size(std::uint64_t top, const sweep_variant& sweep) {
  // A null row_shifts_end_of_reads marks a sweep without shifts.
  return sweep.row_shifts_end_of_reads != nullptr
             ? rows_of_array(top, sweep) + row_shifts_bytes_past_rows
             : 0;
}

// The program's computation: nothing runs after a sweep.
std::string wavefront_pi_decimals(std::uint64_t count, const sweep_variant& sweep) {
  return computed_decimals(count, sweep, [](const auto&...) {});
}
