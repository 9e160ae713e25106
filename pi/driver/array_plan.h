#pragma once

#include <cstdint>

#include "sweep/numbers.h"

// How long the remainder array must be before each pass so that the computed decimals are
// pi's.
//
// The array (a[0] plus a[1..top], a[i] with radix i / (2i + 1)) stands for a number; every
// pass multiplies it by the kernel's base 10^k (k = 8 or 9 decimals, sweep/numbers.h) and takes
// the integer part out as a group, exactly. So the groups released are exactly the base-10^k
// digits of the number P the array stood for at the start, less whatever was cut off later, each
// cut scaled down by 10^(kp) if it happened after p passes (driver/group_release.h shows that
// released groups are never changed by a carry).
//
// With w_i = prod_{j=1..i} j / (2j + 1) < 2^-i:
// - Starting with a[0..L] = 2 gives P = pi - 2 * sum_{i>L} w_i > pi - 2^(1-L).
// - Entries stay below 2d = 4i + 2 (lazy remainders), so cutting everything above T loses
//   less than sum_{i>T} (4i + 1) 2^-i = (4T + 9) 2^-T <= 2^(22-T) while T < 2^19.
// - Cuts happen once per batch, fewer than 2^14 times.
// So with E >= (n + G) log2(10) bits, L = E + 37 and the top T before pass p at least
// E + 37 - b p, where b is at most log2(10^k) (b = 26.57 for 10^8 = 2^26.575..., b = 29.89 for
// 10^9 = 2^29.897...), the total loss is below 2^-(E+36) + 2^14 2^(22-T-bp) <= 2^-E / 2
// < 10^-(n+G), and P <= pi (nothing is ever added). The first n decimals of P
// and pi then agree unless decimals n + 1 .. n + G of pi are all 0. In pi's first 100016
// decimals no run of zeros after position 100 or later is longer than 5 (decimals 17534 to
// 17538); decimals 100001 to 100010 are 4126002437. So the proof needs G >= 6, which
// tests/unit/array_plan_test.cpp holds against the reference's runs of zeros; G = 16 is those 6
// and 10 more, a margin that costs 33 or 34 entries of an array of some 332000. The proof's other
// bounds are far from tight (far fewer cuts than 2^14, entries mostly below d rather than 2d),
// so the decimals stay pi's with much less: no count from 100 to 100000 goes wrong even at
// G = 1 (docs/measurements.md, "The guard decimals"), and no count can show a G below 6.
//
// L is about 3.32 n: slightly fewer entries than the 10n/3 of the textbook spigot, which
// asks for (10/3) / log2(10) = 1.00343 times, 0.34% more, the precision the decimals need.

inline constexpr std::uint64_t guard_decimals = 16;

// E = ceil((n + G) * 3.322) >= (n + G) * log2(10).
constexpr std::uint64_t precision_bits(std::uint64_t count) {
  return (3322 * (count + guard_decimals) + 999) / 1000;
}

// b of a pass that releases k = `width` decimals, in hundredths of a bit: 332.19 k rounded down,
// at most 100 k log2(10) = 332.1928... k, and for k = 8 or 9 the same as floor(100 k log2(10)).
constexpr std::uint64_t centibits_per_pass(int width) {
  return 33219 * static_cast<std::uint64_t>(width) / 100;
}
static_assert(centibits_per_pass(8) == 2657 && centibits_per_pass(9) == 2989);

// The highest index of the array that still matters once `passes` passes of `groups` are done;
// at least 1. Its first value, before any pass, does not depend on the groups.
constexpr std::uint64_t top_after_passes(std::uint64_t count, std::uint64_t passes,
                                         decimal_groups groups = eight_decimal_groups) {
  const std::uint64_t full = precision_bits(count) + 37;
  const std::uint64_t spent =
      centibits_per_pass(groups.width) * passes / 100;  // <= passes * log2(10^k)
  return spent + 1 < full ? full - spent : 1;
}
