/*
 * Whole groups reach out_ in order: take settles the held one through write_group, then appends
 * the waiting nines itself.
 */
#include "digit_release.h"

digit_release::digit_release(std::uint64_t count) : count_(count) {
  out_.reserve(count + 2 * group_width);
}

void digit_release::write_group(std::uint64_t group) {
  if (held_is_integer_part_) {
    held_is_integer_part_ = false;
    return;
  }
  char digits[group_width];
  // Filling from the last digit keeps leading zeros: 1415 becomes 00001415.
  for (int k = group_width - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + group % 10);
    group /= 10;
  }
  out_.append(digits, group_width);
}

void digit_release::take(std::uint64_t group) {
  if (!have_held_) {
    held_ = group;
    have_held_ = true;
    return;
  }
  if (group == group_base - 1) {
    ++held_nines_;
    return;
  }
  // With 5 held and one group of nines waiting, 100000003 writes 00000006, then 00000000, and
  // holds 3.
  const bool carry = group >= group_base;
  write_group(held_ + (carry ? 1 : 0));
  for (; held_nines_ > 0; --held_nines_) {
    out_.append(group_width, carry ? '0' : '9');
  }
  held_ = carry ? group - group_base : group;
}
