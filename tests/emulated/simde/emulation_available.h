#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "dispatch/cpu_features.h"
#include "proc_cpuinfo.h"

// From a fixture's SetUp: whether this processor can run what the tests compare. Where it
// cannot, the test is skipped and says why; where /proc/cpuinfo says it can, the test fails,
// since a detection that no longer finds a feature must not pass as a machine without it.

// True where /proc/cpuinfo lists every one of `flags`.
inline bool cpuinfo_lists_all(std::initializer_list<const char*> flags) {
  for (const char* flag : flags) {
    if (!cpuinfo_lists_flag(flag).value_or(false)) {
      return false;
    }
  }
  return true;
}

// The emulated objects are compiled for AVX2 and FMA: FMA so that every fused multiply-add of
// the kernel stays fused, one rounding as on AVX-512, which the kernel's exactness rests on
// (sweep/floating_step.h). Without FMA an emulation would round otherwise, so it is not run.
inline void skip_unless_the_emulation_runs_here() {
  if (cpu_has_avx2() && cpu_has_fma()) {
    return;
  }
  if (cpuinfo_lists_all({"avx2", "fma"})) {
    FAIL() << "cpu_has_avx2() and cpu_has_fma() say no, but /proc/cpuinfo lists avx2 and fma";
  }
  GTEST_SKIP() << "the emulated AVX-512 kernel is compiled for AVX2 and FMA, and this "
                  "processor lacks one of them";
}
