// The scalar kernel's lane operations: one lane per "vector", the integer step of
// sweep/integer_step.h in plain C++. It reads each index's reciprocal from its entry, beside the
// remainder (sweep/entry.h), and computes the divisor from the index.
#include "sweep/integer_step.h"
#include "sweep/layout.h"
#include "sweep/wavefront_sweep.h"

namespace {

struct scalar_lanes {
  using vector = std::uint64_t;
  using row_constants = std::uint64_t;  // the shift of the lane's row
  // Nothing is kept by position but the shifts, which the array already holds by row.
  struct tables {
    const std::uint8_t* row_shifts;
  };
  static constexpr int lanes_per_vector = 1;
  static constexpr int vectors = 24;
  static constexpr int fill_width = 1;
  static constexpr int row_shifts_bytes_per_fill = 1;  // row() reads its position's shift
  static constexpr std::int64_t ring_positions = 32;
  static constexpr decimal_groups groups = eight_decimal_groups;  // sweep/integer_step.h's bounds

  static vector zero_carries() { return 0; }

  static void fill(tables& t, const std::uint8_t* row_shifts, std::int64_t) {
    t.row_shifts = row_shifts;
  }

  static row_constants row(const tables& t, std::int64_t position, std::uint64_t) {
    return position >= 1 ? t.row_shifts[position] : 0;
  }

  // In the rows at or below 0 a lane may be at index 0 or in the padding, where x = 0 and any
  // shift and divisor give zeros; at indices 1 to 3 the shift is the index's own.
  template <bool reaching_zero>
  static void step(vector& carry, spigot_entry* entry, const tables&, std::uint64_t column,
                   std::int64_t position, std::uint64_t, row_constants row_shift) {
    if (reaching_zero && position < 0) {
      return;
    }
    const std::uint64_t index = wavefront_skew * static_cast<std::uint64_t>(position) + column;
    const std::uint64_t shift = reaching_zero ? doubled_shift(index) : row_shift;
    carry = doubled_spigot_step(groups.base, entry->integer.doubled_remainder, shift,
                                entry->integer.reciprocal, 2 * index + 1, carry);
  }

  static std::uint64_t take_doubled_carry(vector& carry, std::size_t) {
    const std::uint64_t taken = carry;
    carry = 0;
    return taken;
  }
};

void sweep_with_scalar(sweep_job& job) {
  wavefront_sweep<scalar_lanes>(job);
}

}  // namespace

const sweep_variant scalar_sweep =
    sweep_variant_of<scalar_lanes>(sweep_with_scalar, remainder_and_reciprocal_entry);
