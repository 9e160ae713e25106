#pragma once

#include <cstdint>
#include <string>

// The first `count` decimals of pi after the decimal point, as the characters '0' to '9'
// ("1415926535..."). Exact for every count from 100 to 100000; throws std::bad_alloc if the
// working memory cannot be had.
std::string pi_decimals(std::uint64_t count);
