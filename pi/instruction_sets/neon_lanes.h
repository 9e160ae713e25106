// The ARM64 kernel's lane operations: two doubles per Advanced SIMD register, in the
// floating-point step of sweep/floating_step.h. Every ARMv8-A processor has Advanced SIMD with
// double-precision lanes, so the files that include this need no compiler flag of their own and
// the kernel no dispatch.
//
// Why the floating-point step rather than the integer one of sweep/integer_step.h, which was also
// written for NEON (32 x 32 -> 64-bit UMLAL, UMULL, UMLSL, a right shift by USHL with a negative
// count, the reciprocal narrowed out of the entry): by llvm-mca (tools/arm64-loop-throughput.sh)
// the integer step takes more cycles per lane-step on a Neoverse N1, whose 64-bit multiplies go
// to one pipe only and whose narrowing and shifting fill the other, and about as many on a
// Cortex-A72 (docs/measurements.md has the cycles). qemu-user, which emulates floating-point
// operations in software, runs the floating-point kernel slower than the scalar one
// (docs/measurements.md), which is no measure of a real ARM64 processor.
//
// Included by instruction_sets/neon.cpp, the kernel's sweep, and by
// instruction_sets/neon_hooks.cpp, the tools' view of its reciprocals. Everything here is in an
// unnamed namespace, so each of them has its own copy. Include it on ARM64 only (QELVARIS_ARM64
// of dispatch/processor_family.h).
#pragma once

#include <arm_neon.h>

#include "sweep/floating_step.h"

#include <cstddef>

#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

namespace {

// A vector's step is a chain of four dependent operations (multiply-add, multiply, round,
// multiply), some 13 cycles on a Neoverse N1, while the two floating-point pipes take its five
// operations in about 2.5 cycles: six vectors would hide the chain, and twelve leave the
// out-of-order core room to spare. llvm-mca's cycles per lane-step of GCC's code for 10, 12 and
// 14 vectors are in docs/measurements.md.
constexpr int vectors = 12;
constexpr int lanes_per_vector = 2;

// Every column's constants by position, in rings of ring_positions (sweep/wavefront_sweep.h), in
// which the two positions a vector reads are consecutive in memory. Eight positions are filled at
// once: a call that fills them costs the sweep its carries' registers (saved and restored around
// it), so it pays to come seldom.
constexpr std::int64_t ring_positions = 32;
constexpr int fill_width = 8;

struct position_tables {
  alignas(16) double reciprocal[wavefront_skew][2 * ring_positions];       // fl(1 / 2d)
  alignas(16) double doubled_divisor[wavefront_skew][2 * ring_positions];  // 2d
  alignas(16) double doubled_index[wavefront_skew][2 * ring_positions];    // 2i
};

void store_in_ring(double* ring, std::int64_t position, float64x2_t two) {
  store_twice_in_ring<ring_positions>(ring, position, [two](double* at) { vst1q_f64(at, two); });
}

// fl(1 / D), correctly rounded, for two D = 2d = 2(2i + 1) below 2^22, without a division: an
// FDIV of two doubles holds its pipe for up to 64 cycles on a Cortex-A57 or A72 (by llvm-mca's
// model), which the sweep would pay twice a row. Instead:
// - FRECPE estimates 1/D to about 8 bits;
// - each Newton step r (2 - D r), with FRECPS computing 2 - D r in one rounding, squares the
//   relative error and adds a few 2^-53: about 2^-16, 2^-32, then within one unit in the last
//   place (how many D are one unit off there, none more: docs/measurements.md);
// - the fused correction r + r (1 - D r), where 1 - D r is exact for r this close to 1 / D,
//   rounds that to fl(1 / D).
// These bounds are the argument; the proof is exhaustive: tools/check_neon_reciprocals compares
// the result with 1.0 / D for every such D below 2^22 (.ci/run runs it under qemu-user), and
// none differs.
float64x2_t correctly_rounded_reciprocals(float64x2_t doubled_divisors) {
  float64x2_t r = vrecpeq_f64(doubled_divisors);
  for (int step = 0; step < 3; ++step) {
    r = vmulq_f64(r, vrecpsq_f64(doubled_divisors, r));
  }
  const float64x2_t error = vfmsq_f64(vdupq_n_f64(1.0), doubled_divisors, r);
  return vfmaq_f64(r, r, error);
}

// Position p of column c is index 4p + c: 2i = 8p + 2c, 2d = 2(2i + 1). Below 2^21, so exact,
// and the reciprocal is fl(1 / 2d), as sweep/floating_step.h needs. Index 0 gets 2d = 2: with x = 0
// there, any finite constants give zeros. The padding gets zeros.
void fill_two_positions(position_tables& tables, std::int64_t p) {
  const float64x2_t next_position = {0.0, 2.0 * wavefront_skew};
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    if (p < 0) {
      store_in_ring(tables.reciprocal[c], p, vdupq_n_f64(0.0));
      store_in_ring(tables.doubled_divisor[c], p, vdupq_n_f64(0.0));
      store_in_ring(tables.doubled_index[c], p, vdupq_n_f64(0.0));
      continue;
    }
    const float64x2_t doubled_index = vaddq_f64(
        vdupq_n_f64(static_cast<double>(8 * p + 2 * static_cast<std::int64_t>(c))), next_position);
    const float64x2_t doubled_divisor =
        vaddq_f64(vaddq_f64(doubled_index, doubled_index), vdupq_n_f64(2.0));
    store_in_ring(tables.doubled_index[c], p, doubled_index);
    store_in_ring(tables.doubled_divisor[c], p, doubled_divisor);
    store_in_ring(tables.reciprocal[c], p, correctly_rounded_reciprocals(doubled_divisor));
  }
}

// The lane operations of sweep/wavefront_sweep.h. An entry is the doubled remainder as a double
// (floating_remainder_entry), so two lanes' entries are one load. The sweep reads and writes
// the entries as doubles only; they were written as such by floating_remainder_entry.
struct neon_lanes {
  using vector = float64x2_t;  // the doubled carry terms
  using tables = position_tables;
  struct row_constants {};  // the constants come by position and column
  static constexpr int lanes_per_vector = ::lanes_per_vector;
  static constexpr int vectors = ::vectors;
  static constexpr int fill_width = ::fill_width;
  static constexpr std::int64_t ring_positions = ::ring_positions;
  // Nine decimals a pass: the bounds of sweep/floating_step.h hold for 10^9, and a sweep brings
  // 9/8 of the decimals for the same lane-steps.
  static constexpr decimal_groups groups = nine_decimal_groups;

  static vector zero_carries() { return vdupq_n_f64(0.0); }

  static void fill(tables& t, const std::uint8_t*, std::int64_t p) {
    for (std::int64_t two = p; two < p + fill_width; two += lanes_per_vector) {
      fill_two_positions(t, two);
    }
  }

  static row_constants row(const tables&, std::int64_t, std::uint64_t) { return {}; }

  // sweep/floating_step.h: X = B A + C with B = groups.base; q = floor(X * R); A' = X - q * 2d;
  // C' = q * 2i. vrndmq_f64 is FRINTM, the round toward minus infinity whatever the rounding mode.
  template <bool>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants) {
    double* const doubled_remainders = &entries->floating_doubled_remainder;
    const float64x2_t x =
        vfmaq_n_f64(carry, vld1q_f64(doubled_remainders), static_cast<double>(groups.base));
    const float64x2_t q = vrndmq_f64(vmulq_f64(x, vld1q_f64(t.reciprocal[column] + slot)));
    vst1q_f64(doubled_remainders, vfmsq_f64(x, q, vld1q_f64(t.doubled_divisor[column] + slot)));
    carry = vmulq_f64(q, vld1q_f64(t.doubled_index[column] + slot));
  }

  // The carry is an integer below 2^53 (sweep/floating_step.h), so the conversion is exact.
  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    const double taken = lane == 0 ? vgetq_lane_f64(carry, 0) : vgetq_lane_f64(carry, 1);
    carry = lane == 0 ? vsetq_lane_f64(0.0, carry, 0) : vsetq_lane_f64(0.0, carry, 1);
    return static_cast<std::uint64_t>(taken);
  }
};

}  // namespace
