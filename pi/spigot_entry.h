#pragma once

#include <cstddef>
#include <cstdint>

// One index of the spigot's array: the remainder and the reciprocal of its divisor, side by
// side in 8 bytes. They are read together at every step, so one load brings both, and 8 bytes
// an index is all the memory the array needs (the divisor 2i + 1 and the shift follow from the
// index, see spigot_step.h).
//
// Why 32 bits hold each field, for every index up to about 3.4 * 10^5 (count 100000):
// - doubled_remainder is 2 a[i]. At index i >= 1 the lazy division leaves a[i] in [0, 2d),
//   so it is below 4d = 8i + 4 < 2^22. At index 0 it is 2 (x mod 10^8) < 2 * 10^8 < 2^28.
// - reciprocal is lazy_reciprocal(2i + 1) of reciprocal.h, below 2^32 (shown there).
// tests/reciprocal_test.cpp checks both at every index that the largest count uses.
//
// The AVX2 sweep reads four entries as four 64-bit lanes, each with the remainder in its low
// half and the reciprocal in its high half: the order of the fields on a little-endian
// processor, which every x86 processor is.
//
// This header holds data only: the AVX2 source includes it (see wavefront.h).

struct spigot_entry {
  std::uint32_t doubled_remainder;
  std::uint32_t reciprocal;
};

static_assert(sizeof(spigot_entry) == 8 && offsetof(spigot_entry, doubled_remainder) == 0 &&
                  offsetof(spigot_entry, reciprocal) == 4,
              "the AVX2 sweep reads an entry as one 64-bit lane, remainder in the low half");
