#include "textbook/textbook_spigot.h"

#include <vector>

namespace {

// Decimals come out of the spigot one pass at a time, but a decimal is final only once a later
// pass shows that no carry can still raise it: the held digit waits, together with any 9s
// produced after it, until a digit other than 9 arrives.
struct held_digits {
  std::int32_t digit = 0;
  std::uint32_t nines = 0;
};

// Takes the digit d (0 to 10) of one pass. A 10 is a carry into the held digits.
void release(held_digits& held, std::int32_t d, std::string& out) {
  if (d == 9) {
    ++held.nines;
    return;
  }
  const bool carry = d == 10;
  out.push_back(static_cast<char>('0' + held.digit + (carry ? 1 : 0)));
  out.append(held.nines, carry ? '0' : '9');
  held.digit = carry ? 0 : d;
  held.nines = 0;
}

// One pass: multiplies the mixed-radix fraction held in `a` by 10 and returns its integer
// part (0 to 10), leaving the new fraction in `a`. Entry i has radix i / (2i + 1).
// Bound: a[i] <= 2i and the carry q <= 20, so x <= 20 * (i + 1) + 20 * i, far inside 32 bits
// for the 333,000-odd entries of the largest count.
std::int32_t spigot_pass(std::vector<std::int32_t>& a) {
  std::int32_t q = 0;
  for (std::size_t i = a.size() - 1; i > 0; --i) {
    const auto divisor = static_cast<std::int32_t>(2 * i + 1);
    const std::int32_t x = q * static_cast<std::int32_t>(i + 1) + 10 * a[i];
    a[i] = x % divisor;
    q = x / divisor;
  }
  // Index 0 has radix 1, no divisor: of x = q + 10 a[0], the tens leave the array as this
  // pass's digit, and the units, x mod 10, stay in a[0].
  const std::int32_t x = q + 10 * a[0];
  a[0] = x % 10;
  return x / 10;
}

}  // namespace

std::string textbook_pi_decimals(std::uint64_t count) {
  const std::uint64_t length = count * 10 / 3 + 1 + textbook_guard_entries;
  std::vector<std::int32_t> a(length, 2);

  std::string out;  // "3" followed by the decimals
  out.reserve(count + 1);
  held_digits held;
  held.digit = spigot_pass(a);  // the integer part, 3
  while (out.size() < count + 1) {
    release(held, spigot_pass(a), out);
  }
  // Releasing a run of nines may overshoot; the surplus is dropped.
  return out.substr(1, count);
}
