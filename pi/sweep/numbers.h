#pragma once

#include <cstdint>

// The numbers that every part of the spigot shares, each under one name. This header holds
// data only: the sources of the instruction sets include it (see sweep/layout.h).

// A pass takes one group of group_width decimals out of the array: it multiplies the array's
// value by group_base = 10^8 and takes out the integer part (driver/digit_release.h).
inline constexpr std::uint64_t group_base = 100000000;
inline constexpr int group_width = 8;

// The final shift of the lazy division by a multiply and shifts (sweep/reciprocal.h): a reciprocal
// m is floor(2^(reciprocal_bits + s) / d).
inline constexpr int reciprocal_bits = 33;
