#pragma once

#include <cstdint>
#include <string>

#include "sweep/layout.h"

// The whole computation around a sweep: the array and its plan (driver/array_plan.h), batches
// of passes, the cuts of its top, index 0 of each pass and the release of the decimals
// (driver/digit_release.h). Every kernel of dispatch/kernels.h is this function with its sweep.
std::string wavefront_pi_decimals(std::uint64_t count, const sweep_variant& sweep);
