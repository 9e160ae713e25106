// The ARM64 kernel's lane operations: two 64-bit lanes per Advanced SIMD register, in the
// integer step of spigot_step.h. Every ARMv8-A processor has Advanced SIMD, so this file needs
// no compiler flag of its own and the kernel no dispatch.
//
// Why the integer step and not the floating-point one of floating_step.h, which was tried:
// - On a Cortex-A72 (and A57) a vector of two doubles issues at half rate, so two doubles per
//   register do no more per cycle than scalar doubles; 32 x 32 -> 64-bit multiplies run at full
//   rate. llvm-mca put both variants near the same cycles per lane-step there.
// - On a Neoverse N1 the floating-point step was faster still, but the integer one keeps the
//   portable kernel's speed far behind (tools/arm64-loop-throughput.sh, README, ARM64).
// - qemu-user emulates each floating-point vector operation in software: the floating-point
//   kernel ran ten times slower than the portable one there, too slow for the ARM64 checks,
//   which run under qemu-user.
// And it computes the very same remainders as the portable and AVX2 kernels.
#include "wavefront.h"
#include "wavefront_sweep.h"

#if defined(__aarch64__) || defined(_M_ARM64)

#include <arm_neon.h>

#include <cstddef>

namespace {

// Ten registers of two lanes: 20 passes at a time. The step is a chain of about seven dependent
// operations, some 25 cycles, of which a vector issues one every five cycles or so; ten carries
// and ten rows' shifts leave a dozen registers for the steps in flight.
constexpr int vector_count = 10;
constexpr int lanes_per_vector = 2;

// What the lanes need besides their entries, by position: position p of column c is index
// 4p + c, with the doubled divisor 2d = 16p + 4c + 2, the doubled index 2i = 8p + 2c and,
// negated, the shift doubled_shift(i): row_shifts[p] for p >= 1 (wavefront.h), bit_width(c) at
// position 0. A vector reads two consecutive positions of each. The tables hold only the
// positions the lanes are at and the few below, filled ahead: a ring of ring_positions, each
// number written twice, at slot p mod ring_positions and ring_positions above it, so that two
// consecutive positions are consecutive in memory wherever the ring wraps.
constexpr std::int64_t ring_positions = 32;

// A call that fills positions costs the sweep its carries' registers, saved and restored around
// it, so it fills eight at a time.
constexpr int positions_filled_at_once = 8;

// The shifts twice: by position alone, for the rows above 0, and by position and column, for
// the rows that reach position 0, whose shifts differ by column (wavefront.h). 2d and 2i are
// below 2^21, so 32 bits hold them, and two lanes' worth is one 8-byte load.
struct position_tables {
  alignas(16) std::int64_t negated_shift[2 * ring_positions];
  alignas(16) std::int64_t negated_column_shift[wavefront_skew][2 * ring_positions];
  alignas(16) std::uint32_t doubled_divisor[wavefront_skew][2 * ring_positions];
  alignas(16) std::uint32_t doubled_index[wavefront_skew][2 * ring_positions];
};

template <class T>
void store_in_ring(T* ring, std::int64_t position, T value) {
  const std::uint64_t slot = static_cast<std::uint64_t>(position) % ring_positions;
  ring[slot] = value;
  ring[slot + ring_positions] = value;
}

// bit_width(c) for the columns 0 .. 3, the shifts of position 0.
constexpr std::int64_t position_zero_shift[wavefront_skew] = {0, 1, 2, 2};

// Position p, in every column. Index 0 (d = 1) sees x = 0 (wavefront.h), and so does the
// padding below it, whose numbers are zeros: with x = 0 any shift, reciprocal and divisor give
// zeros.
void fill_position(position_tables& tables, const std::uint8_t* row_shifts, std::int64_t p) {
  const std::int64_t row_shift = p >= 1 ? row_shifts[p] : 0;
  store_in_ring(tables.negated_shift, p, -row_shift);
  for (std::uint64_t c = 0; c < wavefront_skew; ++c) {
    const std::int64_t shift = p == 0 ? position_zero_shift[c] : row_shift;
    const std::int64_t doubled_index = p >= 0 ? 8 * p + 2 * static_cast<std::int64_t>(c) : 0;
    const std::int64_t doubled_divisor = p >= 0 ? 2 * doubled_index + 2 : 0;
    store_in_ring(tables.negated_column_shift[c], p, -shift);
    store_in_ring(tables.doubled_divisor[c], p, static_cast<std::uint32_t>(doubled_divisor));
    store_in_ring(tables.doubled_index[c], p, static_cast<std::uint32_t>(doubled_index));
  }
}

// doubled_spigot_step (pi/spigot_step.h) for the two lanes whose entries start at `entries`,
// with their negated shifts and the 32-bit doubled divisors and indices at d2 and i2.
// An entry is the doubled remainder A in its low half and the reciprocal m in its high half
// (remainder_and_reciprocal_entry), so one load brings both for two lanes, and narrowing takes
// them apart. The multiplies are 32 x 32 -> 64 bits: A, y, m and q stay below 2^32, and so do
// 10^8, 2d and 2i (spigot_step.h):
//   X = 10^8 A + C                    below 2^50
//   y = X >> s                        USHL by a negative count shifts right
//   q = (y m) >> 33                   the lazy quotient; the high half of y m, shifted by one
//   A' = X - q 2d                     = X - 2t with t = q d, in [0, 4d)
//   C' = q 2i                         = t - q, the carry term of the next index
// The new entry keeps m: A' is below 2^22, so it is the low half, and the high half is the
// old entry's.
inline void step2(uint64x2_t& doubled_carry, spigot_entry* entries, int64x2_t negated_shift,
                  const std::uint32_t* d2, const std::uint32_t* i2) {
  std::uint64_t* const lanes = reinterpret_cast<std::uint64_t*>(entries);
  const uint64x2_t entry = vld1q_u64(lanes);
  const uint64x2_t doubled_x = vmlal_u32(doubled_carry, vmovn_u64(entry),
                                         vdup_n_u32(static_cast<std::uint32_t>(spigot_base)));
  const uint32x2_t y = vmovn_u64(vshlq_u64(doubled_x, negated_shift));
  const uint32x2_t q = vshr_n_u32(vshrn_n_u64(vmull_u32(y, vshrn_n_u64(entry, 32)), 32),
                                  spigot_reciprocal_bits - 32);
  const uint64x2_t doubled_remainder = vmlsl_u32(doubled_x, q, vld1_u32(d2));
  const uint64x2_t low_halves = vdupq_n_u64(0xFFFFFFFFu);
  vst1q_u64(lanes, vbslq_u64(low_halves, doubled_remainder, entry));
  doubled_carry = vmull_u32(q, vld1_u32(i2));
}

// The lane operations of wavefront_sweep.h. In a row above 0 a vector's shifts serve all four
// columns and stay in a register; the rows at or below 0 read them by column.
struct neon_lanes {
  using vector = uint64x2_t;  // the doubled carry terms
  using tables = position_tables;
  using row_constants = int64x2_t;  // the negated shifts
  static constexpr int width = lanes_per_vector;
  static constexpr int vectors = vector_count;
  static constexpr int fill_width = positions_filled_at_once;
  static constexpr std::int64_t ring_positions = ::ring_positions;

  static vector zero_carries() { return vdupq_n_u64(0); }

  static void fill(tables& t, const std::uint8_t* row_shifts, std::int64_t p) {
    for (std::int64_t position = p; position < p + fill_width; ++position) {
      fill_position(t, row_shifts, position);
    }
  }

  static row_constants row(const tables& t, std::int64_t, std::uint64_t slot) {
    return vld1q_s64(t.negated_shift + slot);
  }

  template <bool reaching_zero>
  static void step(vector& carry, spigot_entry* entries, const tables& t, std::uint64_t column,
                   std::int64_t, std::uint64_t slot, row_constants row_shift) {
    step2(carry, entries,
          reaching_zero ? vld1q_s64(t.negated_column_shift[column] + slot) : row_shift,
          t.doubled_divisor[column] + slot, t.doubled_index[column] + slot);
  }

  static std::uint64_t take_doubled_carry(vector& carry, std::size_t lane) {
    const std::uint64_t taken = lane == 0 ? vgetq_lane_u64(carry, 0) : vgetq_lane_u64(carry, 1);
    carry = lane == 0 ? vsetq_lane_u64(0, carry, 0) : vsetq_lane_u64(0, carry, 1);
    return taken;
  }
};

void neon_sweep(sweep_job& job) {
  wavefront_sweep<neon_lanes>(job);
}

}  // namespace

const sweep_kernel neon_kernel{neon_sweep, neon_lanes::width* neon_lanes::vectors,
                               remainder_and_reciprocal_entry};

#else

// No Advanced SIMD on this architecture: the kernel is not built (spigot_kernels.cpp leaves it
// out).
const sweep_kernel neon_kernel{nullptr, 0, nullptr};

#endif
