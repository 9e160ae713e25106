#pragma once

#include <cstdint>
#include <string>

// Turns the spigot's stream of base-10^8 groups into final decimals. A group is final only
// once no later carry can raise it: the last group waits ("held"), together with any groups
// of 99999999 produced after it, until a group that is not all nines arrives.
//
// A pass's group g lies in [0, 2 * 10^8): the value left in the array after a pass is below
// 10^8 + 5, so the group of the next pass overshoots by at most one carry. g >= 10^8 is that
// carry: the held group goes out raised by one, the held nines go out as zeros, and g - 10^8
// is held. The held group never exceeds 10^8 - 2 (all nines are never held as the group
// itself, and after a carry it is at most 4), so a carry never reaches a released group.
class digit_release {
 public:
  static constexpr std::uint64_t group_base = 100000000;
  static constexpr int group_width = 8;

  // `count` decimals are wanted; the first group taken is pi's integer part, 3, which is held
  // like any other group but never written.
  explicit digit_release(std::uint64_t count);

  void take(std::uint64_t group);

  // True once at least `count` decimals are final.
  bool done() const { return out_.size() >= count_; }

  // The first `count` decimals; only meaningful once done().
  std::string decimals() const { return out_.substr(0, count_); }

 private:
  void write_group(std::uint64_t group);

  std::uint64_t count_;
  std::string out_;
  std::uint64_t held_ = 0;
  std::uint64_t held_nines_ = 0;
  bool have_held_ = false;
  bool held_is_integer_part_ = true;
};
