// The shim's intrinsics (shim/immintrin.h) against the instructions' definitions, written out
// here from Intel's manual rather than taken from SIMDe: the floor that SIMDe 0.7.4 got wrong,
// the alignment it lacks, and the conversions and permutes that a kernel may use for its row
// constants, which it lacks or has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "case_name.h"
#include "emulated_avx512.h"
#include "emulation_available.h"

namespace {

class SimdeShim : public testing::Test {
 protected:
  void SetUp() override { skip_unless_the_emulation_runs_here(); }
};

// Below 1, at and around halves, negative, an integer, and 2^52 - 0.5, the largest double with a
// fraction (x below 2^51.24 in the kernel, sweep/floating_step.h).
constexpr double rounded[8] = {3.999, -0.5, 2.5, -3.25, 0.25, 7.0, 4503599627370495.5, -1e-300};

struct roundscale_case {
  const char* name;
  roundscale_probe probe;
  double (*want)(double);
};

double floor_to_halves(double x) {
  return std::floor(2 * x) / 2;
}

double floor_of(double x) {
  return std::floor(x);
}

class Roundscale : public SimdeShim, public testing::WithParamInterface<roundscale_case> {};

// VRNDSCALEPD: round to 2^-M, M = imm8[7:4], in the mode imm8[1:0]; imm8[3] only suppresses
// the precision exception.
TEST_P(Roundscale, RoundsDownToTheScaleTheImmediateNames) {
  double got[8];
  emulated_roundscale8(GetParam().probe, rounded, got);
  for (int j = 0; j < 8; ++j) {
    EXPECT_EQ(got[j], GetParam().want(rounded[j])) << "lane " << j << ": " << rounded[j];
  }
}

INSTANTIATE_TEST_SUITE_P(
    SimdeShim, Roundscale,
    testing::Values(roundscale_case{"FloorWithoutExceptions",
                                    roundscale_probe::floor_without_exceptions, floor_of},
                    roundscale_case{"Floor", roundscale_probe::floor, floor_of},
                    roundscale_case{"FloorToHalves", roundscale_probe::floor_to_halves,
                                    floor_to_halves}),
    case_name());

// VALIGNQ: lane j of b then a (2 x 8 lanes) from lane count on, where the mask's bit j is set;
// src's lane j elsewhere.
TEST_F(SimdeShim, MaskAlignrEpi64TakesTheBlockThenTheOneAbove) {
  constexpr std::int64_t src[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
  constexpr std::int64_t block[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  constexpr std::int64_t above[8] = {20, 21, 22, 23, 24, 25, 26, 27};
  for (const std::uint8_t mask : {0xFF, 0x5A, 0x00}) {
    for (int count = 0; count < 8; ++count) {
      std::int64_t got[8];
      emulated_mask_alignr_epi64(src, mask, above, block, count, got);
      for (int j = 0; j < 8; ++j) {
        const int from = j + count;
        const std::int64_t aligned = from < 8 ? block[from] : above[from - 8];
        EXPECT_EQ(got[j], (mask >> j) & 1 ? aligned : src[j])
            << "mask " << int{mask} << ", count " << count << ", lane " << j;
      }
    }
  }
}

// The conversions SIMDe lacks and the shim writes out, with a permute and a fused multiply-add
// that SIMDe has, at a negative and at a large p.
TEST_F(SimdeShim, RowConstantIntrinsicsGiveTheirLanes) {
  for (const std::int32_t p : {-300, 2000003}) {
    row_constant_probes got{};
    emulated_row_constants(p, got);
    for (int j = 0; j < 8; ++j) {
      SCOPED_TRACE(testing::Message() << "p " << p << ", lane " << j);
      const std::int64_t lane = p + 64 * j;
      const std::int64_t reversed_lane = p + 64 * (7 - j);
      EXPECT_EQ(got.from_int64[j], static_cast<double>(lane));
      EXPECT_EQ(got.from_int32[j], static_cast<double>(lane));
      EXPECT_EQ(got.masked[j], j < 4 ? static_cast<double>(lane) : 0.0);
      EXPECT_EQ(got.from_uint64[j],
                static_cast<double>(static_cast<std::uint64_t>(lane) + (std::uint64_t{1} << 63)));
      EXPECT_EQ(got.reversed[j], static_cast<double>(reversed_lane));
      // Toward zero: lane + 0.75 truncates to lane where lane >= 0, to lane + 1 below.
      EXPECT_EQ(got.truncated[j], lane >= 0 ? lane : lane + 1);
      EXPECT_EQ(got.truncated32[j], got.truncated[j]);
      EXPECT_EQ(got.doubled_plus_2[j], 2.0 * static_cast<double>(lane) + 2.0);
    }
    EXPECT_EQ(got.first, static_cast<double>(p));
  }
}

}  // namespace
