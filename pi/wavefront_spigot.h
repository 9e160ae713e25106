#pragma once

#include <cstdint>
#include <string>

#include "wavefront.h"

// The whole computation around a sweep: the array, batches of passes, the cuts of its top and
// the release of the decimals. Every kernel of spigot_kernels.h is this function with its sweep.
std::string wavefront_pi_decimals(std::uint64_t count, const sweep_variant& sweep);
