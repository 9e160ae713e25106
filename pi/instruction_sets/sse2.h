#pragma once

#include <cstdint>

// What the SSE2 kernel's file (instruction_sets/sse2.cpp) defines beside its sweep, for its lane
// operations and for the tests that hold it to its bound (tests/unit/sse2_lanes_test.cpp).

// floor(2^(32 + doubled_shift) / divisor), in exact integers; divisor odd, doubled_shift <= 31:
// the reciprocal the kernel's upper lane divides with where it takes its lower lane's shift (the
// bound is stated in instruction_sets/sse2_lanes.h), and the one its fill of rows 0 to 3 takes.
// Defined on every processor family, so that the tests hold it to its bound everywhere.
std::uint64_t sse2_reciprocal_for_shift(std::uint64_t divisor, std::uint64_t doubled_shift);
