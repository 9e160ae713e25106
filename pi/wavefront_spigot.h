#pragma once

#include <cstdint>
#include <string>

#include "wavefront.h"

// The whole computation around a sweep: tables, batches of passes, the ragged low end of each
// sweep and the release of the decimals. Both kernels are this function with their sweep.
std::string wavefront_pi_decimals(std::uint64_t count, const sweep_kernel& kernel);
