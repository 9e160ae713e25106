#pragma once

#include <span>
#include <vector>

#include "dispatch/kernels.h"
#include "pi_decimals.h"
#include "textbook/textbook_spigot.h"

// What the tests, the benchmark and peak_memory set side by side, in this order: the textbook
// spigot (the slow reference), every kernel of built_spigot_kernels(), and pi_decimals (the
// kernel chosen for this processor). The first and the last run on every processor.
inline std::vector<spigot_kernel> compared_kernels() {
  std::vector<spigot_kernel> kernels = {
      {"textbook", textbook_pi_decimals, runs_on_every_processor}};
  const std::span<const spigot_kernel> built = built_spigot_kernels();
  kernels.insert(kernels.end(), built.begin(), built.end());
  kernels.push_back({"pi_decimals", pi_decimals, runs_on_every_processor});
  return kernels;
}
