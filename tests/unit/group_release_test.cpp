// The release of groups of eight decimals (base 10^8) and of nine (10^9): the paths that pi's
// first 100000 decimals never take (a held run of whole groups of nines) are checked here on
// made-up group streams.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/group_release.h"

namespace {

constexpr std::uint64_t base = eight_decimal_groups.base;
constexpr std::uint64_t nine_base = nine_decimal_groups.base;

// Feeds a whole stream through one release and returns its text. The completeness check is an
// EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::string release_all(std::uint64_t count, const std::vector<std::uint64_t>& group_values,
                        decimal_groups groups) {
  group_release release = start_release(count, groups);
  for (const std::uint64_t g : group_values) {
    take_group(release, g);
  }
  EXPECT_TRUE(release_complete(release));
  return released_decimals(std::move(release));
}

struct release_case {
  const char* what;
  std::uint64_t count;
  // A value may reach the base or pass it: the excess is a carry into the group before, so base +
  // 4 adds one there and leaves 00000004.
  std::vector<std::uint64_t> group_values;  // the first is the integer part
  const char* decimals;
  // Rows that leave this out run at base 10^8.
  decimal_groups groups = eight_decimal_groups;
};

// Each stream ends with a group past the count, whose arrival settles the held ones. With nine
// decimals, base - 1 is 099999999, so a carry makes it 100000000 and stops there, leaving
// 123456789 unchanged.
const release_case cases[] = {
    {"plain groups, zero-padded", 16, {3, 14159265, 35897, 1}, "1415926500035897"},
    {"nines wait and go out as nines",
     24,
     {3, 12345678, base - 1, base - 1, 5},
     "123456789999999999999999"},
    {"a carry turns held nines into zeros",
     24,
     {3, 12345678, base - 1, base - 1, base + 7},
     "123456790000000000000000"},
    {"a carry raises only the held group",
     16,
     {3, 41592653, 58979323, base, 1},
     "4159265358979324"},
    {"a carry of more than one unit of the new group",
     16,
     {3, 41592653, base + 4, 0},
     "4159265400000004"},
    {"cut inside a group", 11, {3, 14159265, 35897932, 38462643}, "14159265358"},
    {"cut inside released nines", 12, {3, 11111111, base - 1, 0}, "111111119999"},
    {"nine decimals: plain groups, zero-padded",
     18,
     {3, 141592653, 5897, 1},
     "141592653000005897",
     nine_decimal_groups},
    {"nine decimals: a carry turns held nines into zeros",
     27,
     {3, 123456789, nine_base - 1, nine_base + 7, 0},
     "123456790000000000000000007",
     nine_decimal_groups},
    {"nine decimals: a group of eight nines is no run of nines",
     18,
     {3, 123456789, base - 1, nine_base + 1, 0},
     "123456789100000000",
     nine_decimal_groups},
};

TEST(GroupRelease, GroupStreams) {
  for (const release_case& c : cases) {
    EXPECT_EQ(release_all(c.count, c.group_values, c.groups), c.decimals) << c.what;
  }
}

TEST(GroupRelease, IsNotDoneWhileTheLastGroupIsHeld) {
  group_release release = start_release(8);
  // The integer part, which is not among the decimals returned.
  take_group(release, 3);
  // All eight decimals are in, but a later carry could still raise them.
  take_group(release, 14159265);
  EXPECT_FALSE(release_complete(release));
  // A group of nines settles nothing, since a carry into it would pass on to 14159265.
  take_group(release, base - 1);
  EXPECT_FALSE(release_complete(release));
  // 12 is below the base and brings no carry, so the held group goes out unchanged.
  take_group(release, 12);
  EXPECT_TRUE(release_complete(release));
  EXPECT_EQ(released_decimals(std::move(release)), "14159265");
}

}  // namespace
