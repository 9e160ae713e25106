/*
 * Turns a stream of groups into decimal text, holding back the latest group and the all-nines
 * groups after it until the next other group shows whether a carry runs through them.
 */
#include "driver/digit_release.h"

namespace {

void write_group(group_release& release, std::uint64_t group) {
  if (release.held_is_integer_part) {
    release.held_is_integer_part = false;
    return;
  }
  char digits[group_width];
  for (int k = group_width - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + group % 10);
    group /= 10;
  }
  release.out.append(digits, group_width);
}

}  // namespace

group_release start_release(std::uint64_t count) {
  group_release release{count, {}};
  release.out.reserve(count + 2 * group_width);
  return release;
}

void take_group(group_release& release, std::uint64_t group) {
  if (!release.have_held) {
    release.held = group;
    release.have_held = true;
    return;
  }
  if (group == group_base - 1) {
    ++release.held_nines;
    return;
  }
  const bool carry = group >= group_base;
  // With 41 held, one group of nines waiting and group_base + 3 arriving, 42 goes out zero-padded,
  // then a group of zeros, and 3 is held.
  write_group(release, release.held + (carry ? 1 : 0));
  for (; release.held_nines > 0; --release.held_nines) {
    release.out.append(group_width, carry ? '0' : '9');
  }
  release.held = carry ? group - group_base : group;
}
