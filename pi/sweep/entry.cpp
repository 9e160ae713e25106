#include "sweep/entry.h"

#include "sweep/reciprocal.h"

// Compiled with the baseline flags, like the driver that fills the array with these: the
// instruction sets' files only name them (sweep/layout.h).

spigot_entry remainder_entry(std::uint64_t, std::uint32_t doubled_remainder) {
  return {.integer = {doubled_remainder, 0}};
}

// Index 0 has no divisor, and its x is always 0 in a sweep (sweep/layout.h): reciprocal 0.
spigot_entry remainder_and_reciprocal_entry(std::uint64_t index, std::uint32_t doubled_remainder) {
  return {
      .integer = {doubled_remainder, index == 0 ? 0 : lazy_reciprocal_for_table(2 * index + 1)}};
}

spigot_entry floating_remainder_entry(std::uint64_t, std::uint32_t doubled_remainder) {
  return {.floating_doubled_remainder =
              static_cast<double>(doubled_remainder)};  // below 2^22: exact
}
