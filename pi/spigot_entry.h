#pragma once

#include <cstddef>
#include <cstdint>

// One index of the spigot's array, 8 bytes: all the memory the array needs (the divisor
// 2i + 1 and the shift follow from the index, see spigot_step.h). The two sweeps read it in
// two ways:
// - The portable sweep reads the remainder and the reciprocal of the divisor, side by side,
//   from one entry: one load brings both.
// - The AVX2 sweep computes the reciprocals itself, four rows of the array at a time, and keeps
//   the whole entry as one 64-bit lane holding the remainder (the remainder's field is the low
//   half on a little-endian processor, which every x86 processor is). Its stores then need no
//   second field put back, which measured 10% faster than blending the reciprocal back in;
//   they leave zero in the reciprocal's field, which nothing reads when that sweep runs.
//
// Why 32 bits hold each field, for every index up to about 3.4 * 10^5 (count 100000):
// - doubled_remainder is 2 a[i]. At index i >= 1 the lazy division leaves a[i] in [0, 2d),
//   so it is below 4d = 8i + 4 < 2^22. At index 0 it is 2 (x mod 10^8) < 2 * 10^8 < 2^28.
// - reciprocal is lazy_reciprocal(2i + 1) of reciprocal.h, below 2^32 (shown there).
// tests/reciprocal_test.cpp checks both at every index that the largest count uses.
//
// This header holds data only: the AVX2 source includes it (see wavefront.h).

struct spigot_entry {
  std::uint32_t doubled_remainder;
  std::uint32_t reciprocal;
};

static_assert(sizeof(spigot_entry) == 8 && offsetof(spigot_entry, doubled_remainder) == 0 &&
                  offsetof(spigot_entry, reciprocal) == 4,
              "the AVX2 sweep reads an entry as one 64-bit lane, remainder in the low half");
