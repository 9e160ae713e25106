#pragma once

#include <cstddef>
#include <cstdint>

// One index of the spigot's array, 8 bytes: all the memory the array needs (the divisor
// 2i + 1 and the shift follow from the index, see sweep/integer_step.h). The kernels encode it in
// three ways (the entry_of of sweep/layout.h), two of them in the integer fields and one in a
// double:
// - The scalar kernel reads the remainder and the reciprocal of the divisor, side by side,
//   from one entry (`integer`): one load brings both.
// - The SIMD integer kernels (AVX2, SSE2) compute the reciprocals themselves, a few rows of
//   the array at a time, and keep the whole entry as one 64-bit lane holding the remainder (the
//   remainder's field is the low half on a little-endian processor, which every x86 processor
//   is). Their stores then need no second field put back, which ran faster than blending the
//   reciprocal back in (docs/measurements.md); they leave zero in the reciprocal's field.
// - The floating-point kernels (AVX-512, NEON) keep the doubled remainder as a double, an
//   exact integer below 2^22, in all 8 bytes (`floating_doubled_remainder`): a lane of a double
//   vector, loaded as it is.
// Index 0 holds 0 in every encoding: a[0] is kept by the driver (sweep/layout.h).
//
// Why 32 bits hold each integer field, for every index up to about 3.4 * 10^5 (count 100000):
// - doubled_remainder is 2 a[i]. At index i >= 1 the lazy division leaves a[i] in [0, 2d),
//   so it is below 4d = 8i + 4 < 2^22.
// - reciprocal is lazy_reciprocal(2i + 1) of sweep/reciprocal.h, below 2^32 (shown there).
// tests/unit/reciprocal_test.cpp checks both at every index that the largest count uses.
//
// This header holds data and declarations only: the sources of the instruction sets include it
// (see sweep/layout.h).

struct integer_entry {
  std::uint32_t doubled_remainder;
  std::uint32_t reciprocal;
};

union spigot_entry {
  integer_entry integer;              // the integer kernels' encodings
  double floating_doubled_remainder;  // the floating-point kernels'
};

static_assert(
    sizeof(spigot_entry) == 8 && offsetof(integer_entry, doubled_remainder) == 0 &&
        offsetof(integer_entry, reciprocal) == 4,
    "the SIMD integer sweeps read an entry as one 64-bit lane, remainder in the low half");

// The entry a kernel's sweep expects at `index` for the doubled remainder 2 a[index]: the
// array is filled, and its top cut, with these.
using entry_encoder = spigot_entry (*)(std::uint64_t index, std::uint32_t doubled_remainder);

// The encodings above, one of which each kernel names as its entry_of (sweep/layout.h). Defined
// in sweep/entry.cpp, compiled for any processor of the family, as the driver calls them:
// - the doubled remainder alone, in the low half (the AVX2 and SSE2 kernels);
// - the doubled remainder beside lazy_reciprocal(2i + 1) (the scalar kernel);
// - the doubled remainder as a double (the floating-point kernels).
spigot_entry remainder_entry(std::uint64_t index, std::uint32_t doubled_remainder);
spigot_entry remainder_and_reciprocal_entry(std::uint64_t index, std::uint32_t doubled_remainder);
spigot_entry floating_remainder_entry(std::uint64_t index, std::uint32_t doubled_remainder);
