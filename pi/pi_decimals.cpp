/*
 * Passes the count unchanged to the chosen kernel and returns its digits.
 */
#include "pi_decimals.h"

#include "dispatch/kernels.h"

// The kernel is looked up on each call, not stored here.
std::string pi_decimals(std::uint64_t count) {
  return chosen_spigot_kernel().decimals_of(count);
}
