#pragma once

#include <cstdint>
#include <string>

// The first `count` decimals of pi after the decimal point, as the characters '0' to '9'
// ("1415926535..."). Exact for every count from 100 to 100000; throws std::bad_alloc if the
// working memory cannot be had.
std::string pi_decimals(std::uint64_t count);

// A function that computes pi's first `count` decimals as pi_decimals does: pi_decimals itself,
// one kernel of it (dispatch/kernels.h), or a stand-in of the tests.
using decimals_source = std::string (*)(std::uint64_t count);
