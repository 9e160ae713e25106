#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

// `wanted` counts drawn from 100 to 100000 with `seed`, in increasing order: the random samples
// of tools/check_counts --sample and of the emulated AVX-512 kernel's tests. The draw is
// std::mt19937_64's, whose numbers the standard fixes, so a seed names the same counts on every
// machine and in both. The modulo's bias is below 10^5 / 2^64, far from anything a sample could
// show.
inline std::vector<std::uint64_t> sampled_counts(std::uint64_t wanted, std::uint64_t seed) {
  constexpr std::uint64_t lowest = 100;
  constexpr std::uint64_t highest = 100000;
  std::mt19937_64 draw(seed);
  std::vector<std::uint64_t> counts;
  for (std::uint64_t k = 0; k < wanted; ++k) {
    counts.push_back(lowest + draw() % (highest - lowest + 1));
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}
