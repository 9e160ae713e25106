#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sweep/numbers.h"

// Turns the spigot's stream of groups of k decimals (base B = 10^k, k = 8 or 9 by kernel,
// sweep/numbers.h) into final decimals. A group is final only once no later carry can raise
// it: the last group waits ("held"), together with any groups of B - 1 (all nines) produced
// after it, until a group that is not all nines arrives.
//
// A pass's group g lies in [0, 2B): the value left in the array after a pass is below B + 5
// (a[0] < B, and what the entries above index 0 add does not depend on B), so the group of the
// next pass overshoots by at most one carry. g >= B is that carry: the held group goes out
// raised by one, the held nines go out as zeros, and g - B is held. The held group never
// exceeds B - 2 (all nines are never held as the group itself, and after a carry it is at most
// 4), so a carry never reaches a released group.

struct group_release {
  std::uint64_t count;  // decimals wanted
  decimal_groups groups;
  std::string out;  // final decimals so far
  std::uint64_t held = 0;
  std::uint64_t held_nines = 0;
  bool have_held = false;
  // The first group taken is pi's integer part, 3: held like any other group, never written.
  bool held_is_integer_part = true;
};

// A release that wants `count` decimals, in groups of `groups`, and has taken no group yet.
group_release start_release(std::uint64_t count, decimal_groups groups = eight_decimal_groups);

// Takes the next group (0 to 2B - 1) of the spigot.
void take_group(group_release& release, std::uint64_t group);

// True once at least `count` decimals are final.
inline bool release_complete(const group_release& release) {
  return release.out.size() >= release.count;
}

// The first `count` decimals; only meaningful once release_complete(). Takes the release's
// buffer over instead of copying it, so the decimals are never held twice.
inline std::string released_decimals(group_release&& release) {
  std::string decimals = std::move(release.out);
  decimals.resize(release.count);
  return decimals;
}
