#include "wavefront_spigot.h"

#include <algorithm>
#include <vector>

#include "digit_release.h"
#include "reciprocal.h"
#include "spigot_plan.h"
#include "spigot_step.h"

static_assert(spigot_base == digit_release::group_base);
static_assert(spigot_reciprocal_bits == reciprocal_bits);

namespace {

constexpr std::uint64_t skew = wavefront_skew;
constexpr std::uint64_t lanes = wavefront_lanes;

// The remainder array and the per-index tables, all in the residue-class layout of
// wavefront.h. Indices up to top + (lanes - 1) * skew exist: above the array's top the lanes
// of a sweep's first time steps read zeros and write zeros (x = 0 gives q = 0 and r = 0).
class spigot_arrays {
 public:
  explicit spigot_arrays(std::uint64_t top)
      : stride_(top / skew + lanes + 1), region_(aligned_region(stride_ * skew)) {
    storage_.assign(4 * region_, 0);
    const std::uint64_t highest = top + (lanes - 1) * skew;
    for (std::uint64_t i = 1; i <= highest; ++i) {
      const std::uint64_t p = position(i);
      const std::uint64_t d = 2 * i + 1;
      divisors()[p] = d;
      shifts()[p] = lazy_shift(d) + 1;
      reciprocals()[p] = lazy_reciprocal(d);
    }
    for (std::uint64_t i = 0; i <= top; ++i) {
      remainders()[position(i)] = 2 * 2;  // every a[i] starts at 2
    }
  }

  std::uint64_t position(std::uint64_t i) const { return i % skew * stride_ + i / skew; }
  std::uint64_t stride() const { return stride_; }

  std::uint64_t* remainders() { return storage_.data(); }
  std::uint64_t* reciprocals() { return storage_.data() + region_; }
  std::uint64_t* shifts() { return storage_.data() + 2 * region_; }
  std::uint64_t* divisors() { return storage_.data() + 3 * region_; }

 private:
  // The four arrays are read and written at the same positions in every step. Starting them
  // at different offsets modulo 4 KiB keeps a store to one from looking like it aliases a
  // load from another (which stalls the load on x86).
  static std::uint64_t aligned_region(std::uint64_t entries) {
    return (entries + 511) / 512 * 512 + 136;
  }

  std::uint64_t stride_;
  std::uint64_t region_;
  std::vector<std::uint64_t> storage_;
};

// Index 0 has radix 1: its x is the integer part of 10^8 times the array's value. The group
// x div 10^8 leaves the array, and x mod 10^8 stays as a[0].
std::uint64_t take_group_at_index_zero(spigot_arrays& arrays, std::uint64_t doubled_carry) {
  std::uint64_t& doubled_a0 = arrays.remainders()[arrays.position(0)];
  const std::uint64_t x = (spigot_base * doubled_a0 + doubled_carry) / 2;  // both terms even
  doubled_a0 = 2 * (x % spigot_base);
  return x / spigot_base;
}

// The ragged low end of a sweep: lane g still has indices g * skew down to 0 to do, and needs
// lane g - 1 to have finished them first, so the lanes finish one after another.
void finish_lanes(spigot_arrays& arrays, const std::uint64_t* carries, digit_release& release) {
  for (std::uint64_t g = 0; g < lanes && !release.done(); ++g) {
    std::uint64_t carry = carries[g];
    for (std::uint64_t i = g * skew; i >= 1; --i) {
      const std::uint64_t p = arrays.position(i);
      carry = doubled_spigot_step(arrays.remainders()[p], arrays.reciprocals()[p],
                                  arrays.shifts()[p], arrays.divisors()[p], carry);
    }
    release.take(take_group_at_index_zero(arrays, carry));
  }
}

// Zeroes the entries above new_top (see spigot_plan.h for why they no longer matter).
void cut_top(spigot_arrays& arrays, std::uint64_t old_top, std::uint64_t new_top) {
  for (std::uint64_t i = new_top + 1; i <= old_top; ++i) {
    arrays.remainders()[arrays.position(i)] = 0;
  }
}

}  // namespace

std::string wavefront_pi_decimals(std::uint64_t count, sweep_function sweep) {
  std::uint64_t top = top_after_passes(count, 0);
  spigot_arrays arrays(top);
  digit_release release(count);
  std::uint64_t carries[lanes];
  for (std::uint64_t passes = 0; !release.done(); passes += lanes) {
    const std::uint64_t new_top = std::min(top, top_after_passes(count, passes));
    cut_top(arrays, top, new_top);
    top = new_top;
    const sweep_job job{arrays.remainders(),
                        arrays.reciprocals(),
                        arrays.shifts(),
                        arrays.divisors(),
                        arrays.stride(),
                        top,
                        carries};
    sweep(job);
    finish_lanes(arrays, carries, release);
  }
  return release.decimals();
}
