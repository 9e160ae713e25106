/*
 * Writes groups as text in the width and base that the release carries. The newest group stays
 * held and all-nines groups behind it are only counted, since a later carry would change them all.
 */
#include "driver/group_release.h"

namespace {

void write_group(group_release& release, std::uint64_t group) {
  if (release.held_is_integer_part) {
    release.held_is_integer_part = false;
    return;
  }
  const int width = release.groups.width;
  // Sized for the wider groups; at width 8 the last character stays unset and is not appended.
  char digits[nine_decimal_groups.width];
  for (int k = width - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + group % 10);
    group /= 10;
  }
  release.out.append(digits, static_cast<std::size_t>(width));
}

}  // namespace

group_release start_release(std::uint64_t count, decimal_groups groups) {
  group_release release{count, groups, {}};
  release.out.reserve(count + 2 * static_cast<std::uint64_t>(groups.width));
  return release;
}

void take_group(group_release& release, std::uint64_t group) {
  if (!release.have_held) {
    release.held = group;
    release.have_held = true;
    return;
  }
  const std::uint64_t base = release.groups.base;
  // All nines would pass a carry on, so it settles nothing yet.
  if (group == base - 1) {
    ++release.held_nines;
    return;
  }
  const bool carry = group >= base;
  write_group(release, release.held + (carry ? 1 : 0));
  for (; release.held_nines > 0; --release.held_nines) {
    release.out.append(static_cast<std::size_t>(release.groups.width), carry ? '0' : '9');
  }
  release.held = carry ? group - base : group;
}
