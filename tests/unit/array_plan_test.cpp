// The premise of the array's plan (pi/driver/array_plan.h): the computed number lies below pi by
// less than 10^-(n + G), so its first n decimals are pi's unless decimals n + 1 .. n + G are all
// 0. No count shows a guard G that is too short, since the plan's other margins cover it; this
// holds G to the premise, against the reference decimals.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver/array_plan.h"
#include "reference_decimals.h"

namespace {

// Every count from 100 whose next guard_decimals decimals the reference holds (to 100000 - G):
// they are never all 0.
TEST(ArrayPlan, TheGuardDecimalsOutlastEveryRunOfZerosAfterACount) {
  const std::string& pi = reference_decimals();
  const std::string zeros(guard_decimals, '0');
  std::uint64_t checked = 0;
  for (std::uint64_t count = 100; count + guard_decimals <= pi.size(); ++count) {
    ASSERT_NE(pi.compare(count, guard_decimals, zeros), 0)
        << "decimals " << count + 1 << " to " << count + guard_decimals << " are all 0";
    ++checked;
  }
  EXPECT_GT(checked, 99000u);
}

}  // namespace
