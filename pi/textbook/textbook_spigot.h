#pragma once

#include <cstdint>
#include <string>

// The Rabinowitz-Wagon spigot exactly as the textbook states it: base 10, one decimal per
// pass over the whole remainder array, a hardware division per step. Quadratic and slow (its
// time at 100000 decimals is in docs/measurements.md), and kept because it is easy to check by
// reading: it is the reference that every faster kernel is tested and measured against.
std::string textbook_pi_decimals(std::uint64_t count);

// Remainder entries beyond floor(10 * count / 3) + 1. Every entry adds about one bit of
// precision; without these, counts 158, 166 and 359 (each followed by a 0 in pi) come out
// one low in their last decimal.
inline constexpr std::uint64_t textbook_guard_entries = 16;
