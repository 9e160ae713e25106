#pragma once

#include <cstdint>
#include <string>

#include "sweep/layout.h"

// The whole computation around a sweep: the array and its plan (driver/array_plan.h), batches
// of passes, the cuts of its top, index 0 of each pass and the release of the decimals
// (driver/group_release.h). Every kernel of dispatch/kernels.h is this function with its sweep.
std::string wavefront_pi_decimals(std::uint64_t count, const sweep_variant& sweep);

// The length of the row_shifts array of a computation whose array starts with the top `top`:
// a byte for every row the lanes reach and row_shifts_bytes_past_rows more, or 0 for a sweep
// that reads no shifts (sweep/layout.h). The tests hold each sweep's reads to it.
std::uint64_t row_shifts_size(std::uint64_t top, const sweep_variant& sweep);
