#pragma once

#include <cstdint>

// What the SSE2 kernel (pi/spigot_sse2.cpp) computes beside its sweep, for the tests that hold
// it to its bounds.
//
// The kernel's two lanes of a register share one shift in the rows above 0: the doubled shift
// of the lower lane's row, S = doubled_shift(4p). The upper lane, one row higher, has the same
// shift except where its row is a power of two: there its own is S + 1, and it divides with the
// reciprocal for S instead, floor(2^(32 + S) / d). That reciprocal is lazy_reciprocal of
// pi/reciprocal.h taken with the shift s = S - 1, one below d's own: y = x >> s is then twice
// as large, still below 2^32 at every such index of the largest count, and the condition of
// reciprocal.h holds with room to spare (tests/sse2_lanes_test.cpp checks both there).

// floor(2^(32 + doubled_shift) / divisor), in exact integers; divisor odd, doubled_shift <= 31.
std::uint64_t sse2_reciprocal_for_shift(std::uint64_t divisor, std::uint64_t doubled_shift);

// The same for two divisors, computed as the kernel fills its tables: one floating-point
// division of two lanes. Only where the kernel is built (x86-64); elsewhere it leaves zeros.
void sse2_lazy_reciprocals(const std::uint64_t (&doubled_shifts)[2],
                           const std::uint64_t (&divisors)[2], std::uint64_t (&reciprocals)[2]);
