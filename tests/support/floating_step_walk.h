#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/array_plan.h"
#include "sweep/layout.h"

// A floating-point kernel's own step (testing/instruction_set_hooks.h) held to the bounds of
// sweep/floating_step.h at every index the largest count reaches, on the values the walk down
// the array produces. tests/unit/floating_step_test.cpp runs it natively for the AVX-512 kernel,
// tools/check_neon_step under qemu for the NEON kernel.

// The highest index any sweep touches for the largest count: a sweep starts at the end of the
// top's row, and its last lane is (lanes - 1) * skew above.
inline constexpr std::uint64_t highest_index_of_the_largest_count =
    top_after_passes(100000, 0) + wavefront_skew +
    static_cast<std::uint64_t>(most_wavefront_lanes) * wavefront_skew;

// The largest doubled x = B A + C that each index i >= 1 can see at base B, walking down from the
// highest index: the top receives no carry, a[i] <= d (A <= 2d), and the quotient out of index
// i + 1 is at most its largest x over its divisor, carried in as C = 2 q (i + 1).
inline std::vector<std::uint64_t> largest_doubled_x_by_index(std::uint64_t base) {
  const std::uint64_t highest = highest_index_of_the_largest_count;
  std::vector<std::uint64_t> largest(highest + 1, 0);
  std::uint64_t quotient_max = 0;
  for (std::uint64_t i = highest; i >= 1; --i) {
    const std::uint64_t doubled_d = 2 * (2 * i + 1);
    largest[i] = base * doubled_d + 2 * quotient_max * (i + 1);
    quotient_max = largest[i] / doubled_d;
  }
  return largest;
}

// The doubled x a step at index i >= 1 is checked with, for case 0 .. x_cases - 1: the largest,
// the multiple of d at or below it and its neighbours, d and its neighbours, and the smallest.
inline constexpr int x_cases = 9;

inline std::uint64_t doubled_x_of_case(int c, std::uint64_t i, std::uint64_t largest) {
  const std::uint64_t doubled_d = 2 * (2 * i + 1);
  const std::uint64_t top_multiple = largest / doubled_d * doubled_d;
  const std::uint64_t xs[x_cases] = {largest,   top_multiple,  top_multiple - 2, top_multiple + 2,
                                     doubled_d, doubled_d - 2, doubled_d + 2,    2,
                                     0};
  return xs[c];
}

struct floating_walk_result {
  std::uint64_t steps_checked;
  std::string first_wrong;  // empty where every step was exact
};

// The exact outcome of the step at index i >= 1 for the doubled x, against the doubles a kernel
// gave: "" where they are right, else what is wrong.
inline std::string wrong_step(std::uint64_t i, std::uint64_t doubled_x, double doubled_remainder,
                              double doubled_carry) {
  const std::uint64_t doubled_d = 2 * (2 * i + 1);
  const std::string at = "index " + std::to_string(i) + ", X " + std::to_string(doubled_x) + ": ";
  if (!(doubled_remainder >= 0 && doubled_remainder <= static_cast<double>(doubled_d))) {
    return at + "A' " + std::to_string(doubled_remainder) + " is outside [0, 2d]";
  }
  const auto remainder = static_cast<std::uint64_t>(doubled_remainder);
  if (static_cast<double>(remainder) != doubled_remainder || remainder > doubled_x ||
      (doubled_x - remainder) % doubled_d != 0) {
    return at + "A' " + std::to_string(doubled_remainder) + " is not X less a multiple of 2d";
  }
  const std::uint64_t q = (doubled_x - remainder) / doubled_d;
  const std::uint64_t k = doubled_x / doubled_d;  // the true quotient floor(x / d)
  if (q != k && !(doubled_x % doubled_d == 0 && q + 1 == k)) {
    return at + "the quotient " + std::to_string(q) + " is neither the true one, " +
           std::to_string(k) + ", nor one low where d divides x";
  }
  if (doubled_carry != static_cast<double>(q * 2 * i)) {
    return at + "C' " + std::to_string(doubled_carry) +
           " is not q * 2i = " + std::to_string(q * 2 * i);
  }
  return "";
}

// Runs `step`, a kernel's hook of `lanes` lanes, on every index from 0 to the highest of the
// largest count, each with every case of x. Index 0 sees x = 0 only, as in a sweep, and must
// leave zeros. A doubled x is split as a sweep's could be: A = 2d (the largest) and the rest in
// C where x reaches B 2d, else A = x div B and C = x mod B.
template <int lanes, class Step>
floating_walk_result walk_floating_step(Step step, std::uint64_t base) {
  const std::vector<std::uint64_t> largest = largest_doubled_x_by_index(base);
  const std::uint64_t highest = highest_index_of_the_largest_count;
  floating_walk_result result{0, ""};
  for (std::uint64_t position = 0; wavefront_skew * position <= highest; position += lanes) {
    for (std::uint64_t column = 0; column < wavefront_skew; ++column) {
      for (int c = 0; c < x_cases; ++c) {
        std::uint64_t doubled_x[lanes];
        double doubled_remainders[lanes];
        double doubled_carries[lanes];
        for (int k = 0; k < lanes; ++k) {
          const std::uint64_t i = wavefront_skew * (position + k) + column;
          doubled_x[k] = i == 0 || i > highest ? 0 : doubled_x_of_case(c, i, largest[i]);
          const std::uint64_t doubled_d = 2 * (2 * i + 1);
          const std::uint64_t a =
              doubled_x[k] >= base * doubled_d ? doubled_d : doubled_x[k] / base;
          doubled_remainders[k] = static_cast<double>(a);
          doubled_carries[k] = static_cast<double>(doubled_x[k] - base * a);
        }
        step(static_cast<std::int64_t>(position), column, doubled_remainders, doubled_carries);
        for (int k = 0; k < lanes; ++k) {
          const std::uint64_t i = wavefront_skew * (position + k) + column;
          if (i > highest) {
            continue;
          }
          ++result.steps_checked;
          const std::string wrong =
              i == 0 ? (doubled_remainders[k] == 0 && doubled_carries[k] == 0
                            ? ""
                            : "index 0 turns x = 0 into something other than zeros")
                     : wrong_step(i, doubled_x[k], doubled_remainders[k], doubled_carries[k]);
          if (!wrong.empty()) {
            result.first_wrong = wrong;
            return result;
          }
        }
      }
    }
  }
  return result;
}

// Runs `step` with x = 0 on every vector that holds a position of the padding below index 0
// (sweep/layout.h), down to the most lanes a sweep has: the lanes that ended their pass must
// carry nothing and leave zeros, whatever constants the kernel keeps there.
template <int lanes, class Step>
floating_walk_result walk_padding(Step step) {
  floating_walk_result result{0, ""};
  for (std::int64_t position = -most_wavefront_lanes; position <= 0; ++position) {
    for (std::uint64_t column = 0; column < wavefront_skew; ++column) {
      double doubled_remainders[lanes] = {};
      double doubled_carries[lanes] = {};
      step(position, column, doubled_remainders, doubled_carries);
      for (int k = 0; k < lanes; ++k) {
        ++result.steps_checked;
        if (doubled_remainders[k] != 0 || doubled_carries[k] != 0) {
          result.first_wrong = "position " + std::to_string(position + k) + " of column " +
                               std::to_string(column) +
                               " turns x = 0 into something other than zeros";
          return result;
        }
      }
    }
  }
  return result;
}
