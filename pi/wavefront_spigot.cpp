#include "wavefront_spigot.h"

#include <algorithm>
#include <vector>

#include "digit_release.h"
#include "reciprocal.h"
#include "spigot_plan.h"
#include "spigot_step.h"

static_assert(spigot_base == group_base);
static_assert(spigot_reciprocal_bits == reciprocal_bits);

namespace {

constexpr std::uint64_t skew = wavefront_skew;
constexpr std::uint64_t lanes = wavefront_lanes;

// The remainder array and the per-index tables, all in the residue-class layout of
// wavefront.h. Indices up to top + (lanes - 1) * skew exist: above the array's top the lanes
// of a sweep's first time steps read zeros and write zeros (x = 0 gives q = 0 and r = 0).
struct spigot_arrays {
  std::uint64_t stride;
  // Four regions of equal size, one after another: remainders, reciprocals, shifts, divisors.
  std::uint64_t region;
  std::vector<std::uint64_t> storage;
};

std::uint64_t position(const spigot_arrays& arrays, std::uint64_t i) {
  return i % skew * arrays.stride + i / skew;
}

std::uint64_t* remainders(spigot_arrays& arrays) {
  return arrays.storage.data();
}
std::uint64_t* reciprocals(spigot_arrays& arrays) {
  return arrays.storage.data() + arrays.region;
}
std::uint64_t* shifts(spigot_arrays& arrays) {
  return arrays.storage.data() + 2 * arrays.region;
}
std::uint64_t* divisors(spigot_arrays& arrays) {
  return arrays.storage.data() + 3 * arrays.region;
}

// The four arrays are read and written at the same positions in every step. Starting them at
// different offsets modulo 4 KiB keeps a store to one from looking like it aliases a load from
// another (which stalls the load on x86).
std::uint64_t staggered_region_size(std::uint64_t entries) {
  return (entries + 511) / 512 * 512 + 136;
}

spigot_arrays make_spigot_arrays(std::uint64_t top) {
  spigot_arrays arrays;
  arrays.stride = top / skew + lanes + 1;
  arrays.region = staggered_region_size(arrays.stride * skew);
  arrays.storage.assign(4 * arrays.region, 0);
  const std::uint64_t highest = top + (lanes - 1) * skew;
  for (std::uint64_t i = 1; i <= highest; ++i) {
    const std::uint64_t p = position(arrays, i);
    const std::uint64_t d = 2 * i + 1;
    divisors(arrays)[p] = d;
    shifts(arrays)[p] = lazy_shift(d) + 1;
    reciprocals(arrays)[p] = lazy_reciprocal(d);
  }
  for (std::uint64_t i = 0; i <= top; ++i) {
    remainders(arrays)[position(arrays, i)] = 2 * 2;  // every a[i] starts at 2
  }
  return arrays;
}

// Index 0 has radix 1: its x is the integer part of 10^8 times the array's value. The group
// x div 10^8 leaves the array, and x mod 10^8 stays as a[0].
std::uint64_t take_group_at_index_zero(spigot_arrays& arrays, std::uint64_t doubled_carry) {
  std::uint64_t& doubled_a0 = remainders(arrays)[position(arrays, 0)];
  const std::uint64_t x = (spigot_base * doubled_a0 + doubled_carry) / 2;  // both terms even
  doubled_a0 = 2 * (x % spigot_base);
  return x / spigot_base;
}

// The ragged low end of a sweep: lane g still has indices g * skew down to 0 to do, and needs
// lane g - 1 to have finished them first, so the lanes finish one after another.
void finish_lanes(spigot_arrays& arrays, const std::uint64_t* carries, group_release& release) {
  for (std::uint64_t g = 0; g < lanes && !release_complete(release); ++g) {
    std::uint64_t carry = carries[g];
    for (std::uint64_t i = g * skew; i >= 1; --i) {
      const std::uint64_t p = position(arrays, i);
      carry = doubled_spigot_step(remainders(arrays)[p], reciprocals(arrays)[p], shifts(arrays)[p],
                                  divisors(arrays)[p], carry);
    }
    take_group(release, take_group_at_index_zero(arrays, carry));
  }
}

// Zeroes the entries above new_top (see spigot_plan.h for why they no longer matter).
void cut_top(spigot_arrays& arrays, std::uint64_t old_top, std::uint64_t new_top) {
  for (std::uint64_t i = new_top + 1; i <= old_top; ++i) {
    remainders(arrays)[position(arrays, i)] = 0;
  }
}

}  // namespace

std::string wavefront_pi_decimals(std::uint64_t count, sweep_function sweep) {
  std::uint64_t top = top_after_passes(count, 0);
  spigot_arrays arrays = make_spigot_arrays(top);
  group_release release = start_release(count);
  std::uint64_t carries[lanes];
  for (std::uint64_t passes = 0; !release_complete(release); passes += lanes) {
    const std::uint64_t new_top = std::min(top, top_after_passes(count, passes));
    cut_top(arrays, top, new_top);
    top = new_top;
    const sweep_job job{remainders(arrays),
                        reciprocals(arrays),
                        shifts(arrays),
                        divisors(arrays),
                        arrays.stride,
                        top,
                        carries};
    sweep(job);
    finish_lanes(arrays, carries, release);
  }
  return released_decimals(release);
}
